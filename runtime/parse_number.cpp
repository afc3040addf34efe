// Text to number. A decimal number is gathered as an integer of at most 18
// significant digits (10^18 < 2^63, so it is exact in the 64-bit significand
// of the extended format) and a power of ten from the point position and the
// exponent; the one scaling step at the end is the only rounding in the
// common range. The two magnitude limits are decided on the decimal exponent
// before any scaling, so no intermediate power of ten can overflow.
#include "runtime/parse_number.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace rt {

namespace {

// Significant digits kept; later integer digits only move the point.
constexpr int significant_digits = 18;
// An exponent of larger magnitude counts as this one.
constexpr int exponent_limit = 9999;
// Numbers of magnitude 10^4932 or more read as 2^127 with their sign.
constexpr int overflow_exponent = 4932;
// Numbers of magnitude 10^-4932 or less read as 0.
constexpr int underflow_exponent = -4932;
// What an overflowing number reads as (with its sign).
const float80 overflow_value = std::ldexp(1.0L, 127);
// The largest 16-bit pattern a radix number may have.
constexpr uint32_t largest_radix_value = 0xFFFF;

// 10^0 .. 10^27 are exact in the extended format (5^27 < 2^64).
constexpr int exact_powers = 28;
constexpr std::array<float80, exact_powers> exact_power_of_ten = [] {
  std::array<float80, exact_powers> powers{};
  float80 power = 1;
  for (float80& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();
// The largest power of ten below the largest finite extended real.
constexpr int largest_finite_power = 4931;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void skip_blanks(std::string_view text, size_t& position) {
  while (position < text.size() && is_blank(text[position])) ++position;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a digit of radix up to 16; 16 for anything else.
uint32_t digit_value(char c) {
  if (is_digit(c)) return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return 16;
}

// 10^n for 0 <= n <= largest_finite_power.
float80 power_of_ten(int n) {
  return n < exact_powers ? exact_power_of_ten[static_cast<size_t>(n)] : std::pow(10.0L, static_cast<float80>(n));
}

// significand x 10^scale, for a value whose magnitude lies between the two
// limits (so 10^scale overflows only below 10^-4931, handled in two steps).
float80 scale_by_power_of_ten(uint64_t significand, int scale) {
  const float80 value = static_cast<float80>(significand);
  if (scale >= 0) return value * power_of_ten(scale);
  if (-scale <= largest_finite_power) return value / power_of_ten(-scale);
  return value / power_of_ten(significant_digits) / power_of_ten(-scale - significant_digits);
}

// A radix number; `position` stands after the '&'. The letter after it picks
// the radix (H 16, O or Q 8, B 2); any other character is left and the
// radix is 8. The digits form a 16-bit pattern read as signed; a pattern
// wider than 16 bits, or no digit, reads as 0.
float80 parse_radix_number(std::string_view text, size_t& position) {
  uint32_t radix = 8;
  if (position < text.size()) {
    switch (text[position]) {
      case 'H': case 'h': radix = 16; ++position; break;
      case 'O': case 'o': case 'Q': case 'q': radix = 8; ++position; break;
      case 'B': case 'b': radix = 2; ++position; break;
      default: break;
    }
  }
  uint32_t value = 0;
  bool digit_seen = false, too_wide = false;
  for (; position < text.size() && digit_value(text[position]) < radix; ++position) {
    digit_seen = true;
    if (too_wide) continue;
    value = value * radix + digit_value(text[position]);
    too_wide = value > largest_radix_value;
  }
  if (!digit_seen || too_wide) return 0;
  return static_cast<int16>(static_cast<uint16_t>(value));
}

// A decimal number: sign, digits with at most one point, then an exponent
// letter (E, e, D, d) with its own sign and digits.
float80 parse_decimal_number(std::string_view text, size_t& position) {
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  uint64_t significand = 0;
  int kept_digits = 0;
  int scale = 0;  // the power of ten that the point position gives
  bool point_seen = false, digit_seen = false;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    if (c == '.') {
      if (point_seen) break;
      point_seen = true;
      continue;
    }
    if (!is_digit(c)) break;
    digit_seen = true;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (significand == 0 && digit == 0) {
      if (point_seen) --scale;  // a leading zero after the point moves it
    } else if (kept_digits < significant_digits) {
      significand = significand * 10 + digit;
      ++kept_digits;
      if (point_seen) --scale;
    } else if (!point_seen) {
      ++scale;  // a dropped integer digit still counts for the point
    }
  }
  int exponent = 0;
  if (digit_seen && position < text.size() &&
      (text[position] == 'E' || text[position] == 'e' || text[position] == 'D' || text[position] == 'd')) {
    ++position;
    bool exponent_negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
      exponent_negative = text[position] == '-';
      ++position;
    }
    for (; position < text.size() && is_digit(text[position]); ++position)
      if (exponent <= exponent_limit) exponent = exponent * 10 + (text[position] - '0');
    if (exponent > exponent_limit) exponent = exponent_limit;
    if (exponent_negative) exponent = -exponent;
  }
  if (significand == 0) return 0;
  scale += exponent;
  // |value| = d1.d2d3... x 10^leading_exponent, with d1 != 0.
  const int leading_exponent = kept_digits - 1 + scale;
  if (leading_exponent >= overflow_exponent) return negative ? -overflow_value : overflow_value;
  const bool power_of_ten_significand = significand == static_cast<uint64_t>(exact_power_of_ten[kept_digits - 1]);
  if (leading_exponent < underflow_exponent || (leading_exponent == underflow_exponent && power_of_ten_significand))
    return 0;
  const float80 magnitude = scale_by_power_of_ten(significand, scale);
  return negative ? -magnitude : magnitude;
}

}  // namespace

float80 parse_number(std::string_view text, size_t& position) {
  if (position > text.size()) position = text.size();
  skip_blanks(text, position);
  const float80 value = position < text.size() && text[position] == '&' ? parse_radix_number(text, ++position)
                                                                         : parse_decimal_number(text, position);
  skip_blanks(text, position);
  if (position < text.size() && text[position] == ',') {
    ++position;
    skip_blanks(text, position);
  }
  return value;
}

}  // namespace rt
