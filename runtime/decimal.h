// The decimal conversion shared by the masked and the plain number output:
// a finite extended real becomes a sign, 18 significant decimal digits and a
// decimal exponent, and a formatter that shows fewer digits rounds those 18
// digits half up. The 18 digits are kept as one unsigned 64-bit integer
// (10^18 < 2^63), so rounding and spelling them are integer arithmetic.
#pragma once

#include <cstdint>

#include "runtime/numbers.h"

namespace rt {

// Significant digits of the decimal conversion.
constexpr int decimal_digits = 18;

// Sign of a converted value; zero (and -0) is positive.
enum class Sign : uint8_t { positive, negative };

// |value| ~ 0.d1 d2 ... d18 x 10^exponent, with the digits d1..d18 held as
// the integer `digits` (10^17 <= digits < 10^18, so d1 != 0). Zero is
// digits 0, exponent 1, positive.
struct Decimal {
  Sign sign = Sign::positive;
  uint64_t digits = 0;
  int exponent = 1;
};

// Converts a finite `value`: scaled by one power of ten so that its integer
// part has 18 digits, then rounded to that integer, ties to even. Integers of
// up to 18 digits convert exactly. Costs one multiply or divide in the
// common range (|value| between 10^-10 and 10^45), a powl() outside it.
Decimal to_decimal(float80 value);

// `decimal` rounded half up to its first `count` significant digits (digits
// after them become 0); a carry out of d1 gives digits 10^17 and exponent + 1.
// count >= 18 changes nothing; count == 0 keeps 10^exponent when d1 >= 5;
// count < 0 (the first dropped digit is a leading 0) gives zero. The sign is kept.
Decimal round_half_up(Decimal decimal, int count);

// The number of decimal digits of `value` (0 for 0, at most 20).
int decimal_length(uint64_t value);

// Writes the `count` low decimal digits of `value` to out[0..count), most
// significant first, zero-padded; count <= 20.
void spell_digits(uint64_t value, int count, char* out);

}  // namespace rt
