// Fuzz target: the conversion of typed text to a number, against a second
// reading of the rules written here from scratch. The reference scans the
// same grammar (blanks, a radix number after '&', or a sign, digits with one
// point and an exponent after E, e, D or d), keeps the first 18 significant
// digits and hands them to strtold as a canonical decimal, so the value is
// the correctly rounded one. The conversion under test must end at the same
// position, agree exactly on radix numbers, on the two magnitude limits and
// on every number whose scaling is one exact power of ten (up to 10^27 each
// way), and come within a few units in the last place elsewhere, where the
// power itself is rounded.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "runtime/parse_number.h"

namespace {

using rt::float80;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(std::string_view text, size_t& at) {
  while (at < text.size() && is_blank(text[at])) ++at;
}

// What the reference makes of a text.
struct Expected {
  float80 value = 0;
  size_t end = 0;
  // Whether the value is exact in the conversion under test (one rounding).
  bool exact = true;
};

int radix_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// After '&': H, O, Q or B picks the radix (any other character stays, radix
// 8); the digits must make a 16-bit pattern, read as signed.
float80 radix_number(std::string_view text, size_t& at) {
  int radix = 8;
  if (at < text.size()) {
    const char letter = static_cast<char>(text[at] | 0x20);
    if (letter == 'h') radix = 16;
    if (letter == 'h' || letter == 'o' || letter == 'q' || letter == 'b') ++at;
    if (letter == 'b') radix = 2;
  }
  long long value = 0;
  bool any = false, fits = true;
  for (; at < text.size() && radix_digit(text[at]) < radix; ++at) {
    any = true;
    if (fits) value = value * radix + radix_digit(text[at]);
    if (value > 0xFFFF) fits = false;
  }
  if (!any || !fits) return 0;
  return value >= 0x8000 ? value - 0x10000 : value;
}

float80 decimal_number(std::string_view text, size_t& at, bool& exact) {
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string digits;             // every digit, leading zeros included
  long long integer_digits = -1;  // digits before the point; -1 while no point
  for (; at < text.size(); ++at) {
    if (text[at] == '.') {
      if (integer_digits >= 0) break;
      integer_digits = static_cast<long long>(digits.size());
    } else if (is_digit(text[at])) {
      digits += text[at];
    } else {
      break;
    }
  }
  if (integer_digits < 0) integer_digits = static_cast<long long>(digits.size());
  long long exponent = 0;
  if (!digits.empty() && at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
    ++at;
    bool exponent_negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) exponent_negative = text[at++] == '-';
    for (; at < text.size() && is_digit(text[at]); ++at)
      exponent = std::min(exponent * 10 + (text[at] - '0'), 100000LL);
    exponent = std::min(exponent, 9999LL);
    if (exponent_negative) exponent = -exponent;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  // |value| = 0.kept x 10^power, kept the first 18 significant digits.
  const std::string kept = digits.substr(first, 18);
  const long long power = integer_digits - static_cast<long long>(first) + exponent;
  if (power - 1 >= 4932) return negative ? -std::ldexp(1.0L, 127) : std::ldexp(1.0L, 127);
  const bool only_a_one = kept.find_last_not_of('0') == 0 && kept[0] == '1';
  if (power - 1 < -4932 || (power - 1 == -4932 && only_a_one)) return 0;
  // The conversion under test multiplies the integer of the kept digits by
  // 10^(power - digits); exact powers reach 10^27.
  const long long scale = power - static_cast<long long>(kept.size());
  exact = scale >= -27 && scale <= 27;
  const std::string canonical = std::string(negative ? "-" : "") + "0." + kept + "e" + std::to_string(power);
  return std::strtold(canonical.c_str(), nullptr);
}

Expected expected_parse(std::string_view text) {
  Expected expected;
  size_t at = 0;
  skip_blanks(text, at);
  if (at < text.size() && text[at] == '&') {
    ++at;
    expected.value = radix_number(text, at);
  } else {
    expected.value = decimal_number(text, at, expected.exact);
  }
  skip_blanks(text, at);
  if (at < text.size() && text[at] == ',') {
    ++at;
    skip_blanks(text, at);
  }
  expected.end = at;
  return expected;
}

// Whether `a` comes to `b` in at most `steps` steps to the next extended real.
bool within_ulps(float80 a, float80 b, int steps) {
  for (int i = 0; i < steps && a != b; ++i) a = std::nextafter(a, b);
  return a == b;
}

std::string show(float80 value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", value);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t position = 0;
  const float80 value = rt::parse_number(text, position);
  const Expected expected = expected_parse(text);
  const auto detail = [&] {
    return "text [" + fuzz::printable(text) + "]: got " + show(value) + " ending at " + std::to_string(position) +
           ", expected " + show(expected.value) + " ending at " + std::to_string(expected.end);
  };
  fuzz::check(position == expected.end, "the number ends where the reference ends it", detail);
  fuzz::check(!std::isnan(value) && !std::isinf(value), "the value is finite", detail);
  if (expected.exact)
    fuzz::check(value == expected.value, "the value is the correctly rounded one", detail);
  else
    fuzz::check(within_ulps(value, expected.value, 4), "the value is within 4 units in the last place", detail);
  return 0;
}
