// The decimal conversion is one scaling step and one integer rounding: the
// value is multiplied (or divided) by a power of ten chosen from its binary
// exponent, and the rounded product is the 18-digit integer of the digits.
// Powers up to 10^27 are exact in the extended format, so every value from
// about 10^-10 to 10^45 (all that the programs print) is scaled with a
// single correctly rounded operation; farther out powl() supplies the
// power. All later work on the digits is unsigned 64-bit integer arithmetic.
#include "runtime/decimal.h"

#include <array>
#include <cassert>
#include <cmath>

namespace rt {

namespace {

// 10^k as unsigned 64-bit integers, k = 0..19 (10^19 < 2^64 < 10^20).
constexpr std::array<uint64_t, 20> integer_power_of_ten = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// Largest k with 10^k exact in the extended format: 10^k = 5^k * 2^k, and
// 5^27 < 2^64 <= 5^28 for its 64-bit significand.
constexpr int largest_exact_power = 27;

// 10^k in the extended format, k = 0..27, each exact.
constexpr std::array<float80, largest_exact_power + 1> exact_power_of_ten = [] {
  std::array<float80, largest_exact_power + 1> powers{};
  float80 power = 1;
  for (float80& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();
static_assert(exact_power_of_ten[largest_exact_power] == 1e27L);

// The 18-digit integers lie in [10^17, 10^18).
constexpr uint64_t lowest_digits = integer_power_of_ten[decimal_digits - 1];
constexpr uint64_t digits_limit = integer_power_of_ten[decimal_digits];

// "00" "01" ... "99": the digits are spelled two per division.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int pair = 0; pair < 100; ++pair) {
    pairs[2 * pair] = static_cast<char>('0' + pair / 10);
    pairs[2 * pair + 1] = static_cast<char>('0' + pair % 10);
  }
  return pairs;
}();

// Writes the `count` (<= 9) low decimal digits of `value`, zero-padded.
void spell_small(uint32_t value, int count, char* out) {
  for (; count >= 2; count -= 2) {
    const uint32_t pair = value % 100;
    value /= 100;
    out[count - 2] = digit_pairs[2 * pair];
    out[count - 1] = digit_pairs[2 * pair + 1];
  }
  if (count == 1) out[0] = static_cast<char>('0' + value % 10);
}

// log10(2), for the first estimate of the decimal exponent from the binary one.
constexpr double log10_of_2 = 0.301029995663981195;

// Largest power of ten applied in one inexact step: 10^4000 is finite (the
// extended format ends near 1.19 x 10^4932), and scaling a subnormal value
// (down to 3.6 x 10^-4951) up by 10^4000 makes it a normal one.
constexpr int largest_inexact_step = 4000;
constexpr float80 largest_inexact_power = 1e4000L;

// magnitude x 10^power.
float80 scale(float80 magnitude, int power) {
  if (power >= 0) {
    if (power <= largest_exact_power) return magnitude * exact_power_of_ten[power];
    while (power > largest_inexact_step) {
      magnitude *= largest_inexact_power;
      power -= largest_inexact_step;
    }
    return magnitude * std::pow(10.0L, static_cast<float80>(power));
  }
  // Division by the exact power keeps large values to one rounding; past
  // 10^27 the divisor stays below 10^4915 for the largest finite value.
  if (-power <= largest_exact_power) return magnitude / exact_power_of_ten[-power];
  return magnitude / std::pow(10.0L, static_cast<float80>(-power));
}

}  // namespace

Decimal to_decimal(float80 value) {
  Decimal decimal;
  if (value == 0) return decimal;
  if (value < 0) decimal.sign = Sign::negative;
  const float80 magnitude = std::fabs(value);
  int binary_exponent = 0;
  std::frexp(magnitude, &binary_exponent);  // 2^(b-1) <= magnitude < 2^b
  // The exponent e with 10^(e-1) <= magnitude < 10^e is this estimate or one
  // more: (b-1) log10 2 <= e - 1 < b log10 2, and log10 2 < 1. The product
  // is never within its rounding error of an integer for |b| < 2^15.
  int exponent = static_cast<int>(std::floor((binary_exponent - 1) * log10_of_2)) + 1;
  float80 scaled = scale(magnitude, decimal_digits - exponent);
  if (scaled >= static_cast<float80>(digits_limit)) {
    ++exponent;
    scaled = scale(magnitude, decimal_digits - exponent);
  }
  // Rounding in the current mode: to nearest, ties to even.
  uint64_t digits = static_cast<uint64_t>(std::llrint(scaled));
  if (digits == digits_limit) {  // 99...9.5 and above round up to 19 digits
    digits = lowest_digits;
    ++exponent;
  }
  assert(digits >= lowest_digits && digits < digits_limit);
  decimal.digits = digits;
  decimal.exponent = exponent;
  return decimal;
}

Decimal round_half_up(Decimal decimal, int count) {
  if (count >= decimal_digits || decimal.digits == 0) return decimal;
  const Decimal zero{decimal.sign, 0, 1};
  if (count < 0) return zero;
  const uint64_t unit = integer_power_of_ten[decimal_digits - count];
  const uint64_t kept = (decimal.digits + unit / 2) / unit;  // < 1.5 x 10^18, no overflow
  if (kept == 0) return zero;
  if (kept == integer_power_of_ten[count]) return Decimal{decimal.sign, lowest_digits, decimal.exponent + 1};
  decimal.digits = kept * unit;
  return decimal;
}

int decimal_length(uint64_t value) {
  int length = 0;
  while (static_cast<size_t>(length) < integer_power_of_ten.size() && value >= integer_power_of_ten[length]) ++length;
  return length;
}

void spell_digits(uint64_t value, int count, char* out) {
  // Nine digits at a time in 32-bit arithmetic; the chains of the two halves
  // of the 18 digits are independent and overlap.
  constexpr uint32_t nine_digits = 1000000000;
  while (count > 9) {
    spell_small(static_cast<uint32_t>(value % nine_digits), 9, out + count - 9);
    value /= nine_digits;
    count -= 9;
  }
  spell_small(static_cast<uint32_t>(value), count, out);
}

}  // namespace rt
