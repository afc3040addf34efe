// Number text for the console and the file channels: the plain rendering of
// a number (sign position, digits or exponent form, trailing blank) and the
// picture-mask formatter with its current mask and mask position. Both read
// the digits from the one decimal conversion (runtime/decimal.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/numbers.h"

namespace rt {

// Digit budget of the plain rendering: 7 significant digits for 16-bit
// integer values, 15 for 32/64-bit values.
enum class DigitBudget : uint8_t { short_integer = 7, long_integer = 15 };

// Plain rendering of `value`: an infinite or NaN value is run-time error 6;
// returns sign char + body + one trailing blank. A stored deferred error
// stays stored: the console raises it (print_number), a file write does not.
// Costs one decimal conversion, no allocation up to 15 bytes.
std::string plain_rendering(float80 value, DigitBudget budget);

// The frame of the plain rendering around every digit of an integer: sign
// position, the decimal digits, one trailing blank. The same bytes as
// plain_rendering(value, long_integer) below 10^15, exact where that
// rendering would round. A stored deferred error stays stored, as there.
std::string integer_rendering(int64 value);

// Makes a copy of `mask` the current mask; mask position := 0.
void set_mask(std::string_view mask);
// The text for one value under the current mask (leading text, rendered
// field, trailing text); advances the mask position; no field between the
// position and the end: run-time error 5. The text lives until the next
// call. Costs one decimal conversion (none for an integer), and no
// allocation once the text has been as long before.
const std::string& format_masked(float80 value);
// Forgets the mask (program start).
void reset_mask();

}  // namespace rt
