// Small text helpers shared by the parsers of queries, headers and device lines.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Reads a decimal number as C's atoi does: leading white space, an optional
// sign, then digits up to the first non-digit; 0 when there are none. Values
// beyond the int range are clamped instead of overflowing.
int atoi_like(std::string_view text);

bool contains(std::string_view text, std::string_view part);

// ASCII-only case-insensitive comparison (header names).
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Sets `value` to the text after the last occurrence of `marker`; false (and
// `value` untouched) when the marker is absent.
bool text_after_last(std::string_view text, std::string_view marker, std::string_view& value);

}  // namespace korvan
