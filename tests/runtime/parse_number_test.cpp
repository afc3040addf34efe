// The text-to-number conversion: a table of texts with the value each reads
// as and where the conversion leaves the position, grouped by edge class.
#include "runtime/parse_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rt::float80;

struct Case {
  std::string_view text;
  float80 expected;
  size_t end_position;  // where the next item starts
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    size_t position = 0;
    const float80 value = rt::parse_number(c.text, position);
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    EXPECT_EQ(position, c.end_position) << '"' << c.text << '"';
  }
}

TEST(ParseNumber, DecimalNumbersEndAtTheFirstCharacterThatCannotContinueThem) {
  check({
      {"12", 12, 2},
      {"12abc", 12, 2},
      {"-3.5e1", -35, 6},
      {".5", 0.5L, 2},
      {"+7", 7, 2},
      {"1e2", 100, 3},
      {"1E+2", 100, 4},
      {"25e-1", 2.5L, 5},
      {"1d2", 100, 3},
      {"1D-1", 0.1L, 4},
      {"1.5.5", 1.5L, 3},  // a second point ends the number
      {"00012.500", 12.5L, 9},
      {"0.0005", 0.0005L, 6},
      {"3.", 3, 2},
      {"1 2", 1, 2},  // blanks end a number; the 2 is the next item
      {"-", 0, 1},
      {".", 0, 1},
      {"-.", 0, 2},
  });
}

TEST(ParseNumber, TextWithoutALeadingNumberReadsAsZero) {
  check({
      {"", 0, 0},
      {"   ", 0, 3},
      {"abc", 0, 0},
      {"e5", 0, 0},
      {std::string_view("\0" "5", 2), 0, 0},  // the code 0 of an arrow key ends the number
      {"&", 0, 1},
  });
}

TEST(ParseNumber, BlanksAndOneCommaAroundTheNumberAreSkipped) {
  check({
      {" 7", 7, 2},
      {"\t\n 7", 7, 4},
      {"7   ", 7, 4},
      {"1,2", 1, 2},
      {"1 , 2", 1, 4},
      {"1,,2", 1, 2},
      {"\r7", 0, 0},  // a carriage return is not a blank
  });
}

TEST(ParseNumber, RadixNumbersAreSixteenBitSigned) {
  check({
      {"&H1F", 31, 4},
      {"&h1f", 31, 4},
      {"&HFFFF", -1, 6},
      {"&H8000", -32768, 6},
      {"&H7FFF", 32767, 6},
      {"&H10000", 0, 7},  // wider than 16 bits
      {"&H", 0, 2},       // no digit
      {"&HG", 0, 2},
      {"&O17", 15, 4},
      {"&Q17", 15, 4},
      {"&17", 15, 3},  // no letter: octal
      {"&18", 1, 2},   // 8 is no octal digit
      {"&O177777", -1, 8},
      {"&O200000", 0, 8},
      {"&B101", 5, 5},
      {"&B1111111111111111", -1, 18},
      {"&B11111111111111111", 0, 19},
      {"&B102", 2, 4},
      {"&X1", 0, 1},  // an unknown letter is left; radix 8 finds no digit
      {" &H10 , 3", 16, 8},
  });
}

TEST(ParseNumber, OnlyTheFirstEighteenSignificantDigitsCount) {
  check({
      {"123456789012345678", 123456789012345678.0L, 18},
      {"1234567890123456789", 1234567890123456780.0L, 19},  // the 19th digit only moves the point
      {"0000000000000000000001", 1, 22},                     // leading zeros are not significant
      {"1.2345678901234567899", 1.23456789012345678L, 21},  // later fraction digits are dropped
      {"1.00000000000000000999", 1, 22},
  });
}

TEST(ParseNumber, ExponentsBeyondTheirLimitCountAsTheLimit) {
  check({
      {"1e99999", std::ldexp(1.0L, 127), 7},
      {"-1e99999", -std::ldexp(1.0L, 127), 8},
      {"1e-99999", 0, 8},
      {"1e99999e", std::ldexp(1.0L, 127), 7},
  });
}

TEST(ParseNumber, MagnitudesAtTheLimitsSaturateOrVanish) {
  const float80 saturated = std::ldexp(1.0L, 127);
  check({
      {"1e4932", saturated, 6},
      {"-1e4932", -saturated, 7},
      {"0.1e4933", saturated, 8},
      {"10e4931", saturated, 7},
      {"1e-4932", 0, 7},
      {"-1e-4932", 0, 8},
      {"0.1e-4931", 0, 9},
      {"1e-4933", 0, 7},
  });
}

TEST(ParseNumber, MagnitudesJustInsideTheLimitsAreScaled) {
  size_t position = 0;
  const float80 large = rt::parse_number("9.99999999999999999e4931", position);
  EXPECT_TRUE(std::isfinite(large));
  EXPECT_NEAR(static_cast<double>(large / 1e4931L), 9.99999999999999999, 1e-15);

  // Below 10^-4931 the power of ten itself would overflow; the scaling is
  // done in two steps. 2 x 10^-4932 is a subnormal of the extended format.
  position = 0;
  const float80 tiny = rt::parse_number("2e-4932", position);
  EXPECT_GT(tiny, 0);
  EXPECT_NEAR(static_cast<double>(tiny * 1e4932L), 2.0, 1e-9);
  position = 0;
  const float80 eighteen_digits = rt::parse_number("123456789012345678e-4949", position);
  EXPECT_NEAR(static_cast<double>(eighteen_digits * 1e4932L), 1.23456789012345678, 1e-9);
  position = 0;
  EXPECT_GT(rt::parse_number("1.00000000000000001e-4932", position), 0);
  // A nineteenth digit does not count: this is 10^-4932 exactly, so 0.
  position = 0;
  EXPECT_EQ(rt::parse_number("1.000000000000000001e-4932", position), 0);
}

TEST(ParseNumber, ResultsAreExactWhereTheExtendedFormatAllowsIt) {
  // One correctly rounded scaling step: these equal the compiler's own
  // conversion of the same literal.
  check({
      {"0.1", 0.1L, 3},
      {"3.14159265358979323846", 3.14159265358979323L, 22},
      {"2147483647", 2147483647.0L, 10},
      {"-2147483648.5", -2147483648.5L, 13},
      {"1e27", 1e27L, 4},
  });
}

TEST(ParseNumber, StartsAtTheGivenPosition) {
  size_t position = 2;
  EXPECT_EQ(rt::parse_number("1,2", position), 2);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(rt::parse_number("1,2", position), 0);
  EXPECT_EQ(position, 3u);
}

}  // namespace
