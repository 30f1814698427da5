/*
 * Small scanners over string_view that allocate nothing. atoi_like parses by hand with a 64-bit
 * accumulator, so overlong inputs clamp instead of overflowing.
 */
#include "core/text.h"

#include <climits>

namespace korvan {

int atoi_like(std::string_view text) {
    std::size_t pos = 0;
    // White space is the space and the bytes '\t' through '\r', as C's isspace counts them in the
    // C locale.
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Capping at INT_MAX + 1 keeps the accumulator small and lets "-2147483648" come out as
        // INT_MIN, while "99999999999" returns INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool text_after_last(std::string_view text, std::string_view marker, std::string_view& value) {
    const std::size_t at = text.rfind(marker);
    if (at == std::string_view::npos) {
        return false;
    }
    // An empty marker is found at the end, giving an empty value and true.
    value = text.substr(at + marker.size());
    return true;
}

}  // namespace korvan
