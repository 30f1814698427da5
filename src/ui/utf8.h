// Small UTF-8 walks for the window's texts: validity of one sequence, length
// in characters, and a cut after a number of characters. Pure functions.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvan {

// Length (1 to 4) of the valid UTF-8 sequence starting at `at`, or 0 when the
// byte there does not start one (a stray continuation, an overlong form, a
// surrogate, a cut sequence).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Characters in `text`; an invalid byte counts as one.
std::size_t utf8_length(std::string_view text);

// The offset `count` characters after `at` (or the end of `text`).
std::size_t utf8_advance(std::string_view text, std::size_t at, std::size_t count);

}  // namespace korvan
