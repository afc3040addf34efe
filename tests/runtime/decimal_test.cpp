// The 18-digit decimal conversion and the half-up rounding that the number
// formats apply to it, grouped by edge class: zero, exact integers, ties at
// the 18th digit, the carry out of 18 digits, fractions, the ends of the
// extended range.
#include "runtime/decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

using rt::Decimal;
using rt::float80;
using rt::Sign;

struct ConversionCase {
  float80 value;
  uint64_t digits;
  int exponent;
};

void expect_conversions(const std::vector<ConversionCase>& cases) {
  for (const ConversionCase& c : cases) {
    const Decimal decimal = rt::to_decimal(c.value);
    EXPECT_EQ(decimal.digits, c.digits) << "value " << c.value;
    EXPECT_EQ(decimal.exponent, c.exponent) << "value " << c.value;
  }
}

TEST(DecimalConversion, ZeroIsEighteenZerosWithExponentOneAndPositive) {
  for (float80 zero : {0.0L, -0.0L}) {
    const Decimal decimal = rt::to_decimal(zero);
    EXPECT_EQ(decimal.digits, 0u);
    EXPECT_EQ(decimal.exponent, 1);
    EXPECT_EQ(decimal.sign, Sign::positive);
  }
}

TEST(DecimalConversion, SignIsSeparateFromTheDigits) {
  const Decimal negative = rt::to_decimal(-7);
  EXPECT_EQ(negative.sign, Sign::negative);
  EXPECT_EQ(negative.digits, 700000000000000000u);
  EXPECT_EQ(negative.exponent, 1);
  EXPECT_EQ(rt::to_decimal(7).sign, Sign::positive);
}

TEST(DecimalConversion, IntegersOfUpToEighteenDigitsAreExact) {
  expect_conversions({
      {1, 100000000000000000u, 1},
      {154, 154000000000000000u, 3},
      {32767, 327670000000000000u, 5},
      {2147483647, 214748364700000000u, 10},
      {123456789012345678.0L, 123456789012345678u, 18},
      {999999999999999999.0L, 999999999999999999u, 18},
      {576460752303423487.0L, 576460752303423487u, 18},  // 2^59 - 1
      {999999999 * 999999999.0L, 999999998000000001u, 18},  // square of an int32 below 10^9
  });
}

TEST(DecimalConversion, LongerIntegersRoundToEighteenDigitsTiesToEven) {
  expect_conversions({
      {1000000000000000005.0L, 100000000000000000u, 19},   // ...0.5 -> even 0
      {1000000000000000015.0L, 100000000000000002u, 19},   // ...1.5 -> even 2
      {1000000000000000025.0L, 100000000000000002u, 19},   // ...2.5 -> even 2
      {1000000000000000026.0L, 100000000000000003u, 19},
      {4611686014132420609.0L, 461168601413242061u, 19},   // 2147483647^2
      {18446744073709551615.0L, 184467440737095516u, 20},  // 2^64 - 1
  });
}

TEST(DecimalConversion, RoundingOutOfEighteenDigitsCarriesIntoTheExponent) {
  expect_conversions({
      {999999999999999999.5L, 100000000000000000u, 19},  // tie, rounds to the even 10^18
      {9999999999999999999.0L, 100000000000000000u, 20},
      {std::nextafter(1e18L, 0.0L), 100000000000000000u, 19},
      {std::nextafter(1e10L, 0.0L), 100000000000000000u, 11},
  });
}

TEST(DecimalConversion, FractionsScaleByOnePowerOfTen) {
  expect_conversions({
      {0.25L, 250000000000000000u, 0},
      {0.5L, 500000000000000000u, 0},
      {12.3456L, 123456000000000000u, 2},
      {0.000001234L, 123400000000000000u, -5},
      {0.35L, 350000000000000000u, 0},  // 0.3499999999999999999967... in the extended format
      {1.0L / 3, 333333333333333333u, 0},
      {2.0L / 3, 666666666666666667u, 0},
      {999.9996L, 999999600000000000u, 3},
  });
}

TEST(DecimalConversion, EveryPowerOfTenOfTheRangeGetsItsExponent) {
  // powl(10, k) is within an ulp of 10^k; its conversion is 1 followed by
  // 17 zeros whichever side of 10^k it lies on.
  for (int k = -4931; k <= 4931; ++k) {  // normal values (subnormal ones have fewer bits)
    const Decimal decimal = rt::to_decimal(std::pow(10.0L, static_cast<float80>(k)));
    ASSERT_EQ(decimal.digits, 100000000000000000u) << "10^" << k;
    ASSERT_EQ(decimal.exponent, k + 1) << "10^" << k;
  }
}

TEST(DecimalConversion, EndsOfTheExtendedRange) {
  // Leading 15 digits; the last ones depend on the inexact power used.
  const struct {
    float80 value;
    uint64_t leading_digits;
    int exponent;
  } cases[] = {
      {LDBL_MAX, 118973149535723176u, 4933},       // 1.18973149535723176502e+4932
      {LDBL_MIN, 336210314311209350u, -4931},      // 3.36210314311209350626e-4932
      {LDBL_TRUE_MIN, 364519953188247460u, -4950}, // 3.64519953188247460253e-4951
      {1e-10L, 100000000000000000u, -9},
      {1e45L, 100000000000000000u, 46},
  };
  for (const auto& c : cases) {
    const Decimal decimal = rt::to_decimal(c.value);
    EXPECT_EQ(decimal.digits / 1000, c.leading_digits / 1000) << "value " << c.value;
    EXPECT_EQ(decimal.exponent, c.exponent) << "value " << c.value;
  }
}

TEST(DecimalRounding, RoundsHalfUpAtTheDigitAfterTheKeptOnes) {
  const struct {
    uint64_t digits;
    int exponent;
    int count;
    uint64_t rounded;
    int rounded_exponent;
  } cases[] = {
      {123456789012345678u, 18, 15, 123456789012346000u, 18},
      {999999999999999499u, 15, 15, 999999999999999000u, 15},
      {999999999999999500u, 15, 15, 100000000000000000u, 16},  // carry out of d1
      {123450000000000000u, 3, 4, 123500000000000000u, 3},     // half up, not to even
      {123449999999999999u, 3, 4, 123400000000000000u, 3},
      {500000000000000000u, 0, 0, 100000000000000000u, 1},     // d1 >= 5 with no digit kept
      {499999999999999999u, 0, 0, 0u, 1},
      {987654321987654321u, 5, -1, 0u, 1},                     // first dropped digit is a leading 0
      {987654321987654321u, 5, 18, 987654321987654321u, 5},
      {987654321987654321u, 5, 40, 987654321987654321u, 5},
      {0u, 1, 3, 0u, 1},
  };
  for (const auto& c : cases) {
    const Decimal rounded = rt::round_half_up(Decimal{Sign::negative, c.digits, c.exponent}, c.count);
    EXPECT_EQ(rounded.digits, c.rounded) << c.digits << " to " << c.count;
    EXPECT_EQ(rounded.exponent, c.rounded_exponent) << c.digits << " to " << c.count;
    EXPECT_EQ(rounded.sign, Sign::negative);
  }
}

TEST(DecimalDigits, SpellsZeroPaddedDigits) {
  char digits[20];
  rt::spell_digits(123, 5, digits);
  EXPECT_EQ(std::string(digits, 5), "00123");
  rt::spell_digits(18446744073709551615u, 20, digits);
  EXPECT_EQ(std::string(digits, 20), "18446744073709551615");
}

}  // namespace
