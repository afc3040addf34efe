// The conversion of typed text to a number: the longest leading number of a
// text, as an extended real. Nothing is ever rejected: text that does not
// start with a number reads as 0, and the conversion stops at the first
// character that cannot continue the number. Two forms are read: radix
// numbers (&H1F, &O17, &B101; 16-bit signed) and decimal numbers with an
// optional point and exponent.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/numbers.h"

namespace rt {

// Converts the number that starts at `position` in `text` (blanks before it
// skipped) and advances `position` past it, past the blanks after it and past
// one comma with its blanks (the start of a next item). Blanks are space,
// tab and line feed. No digit gives 0; no condition is an error. Costs one
// pass over the characters and at most two multiplications or divisions.
float80 parse_number(std::string_view text, size_t& position);

}  // namespace rt
