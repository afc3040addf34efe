// The scan's integer half-gap against its definition: the difference in
// extended precision, halved, rounded to nearest with ties to even, stored
// as int32.
#include "primegaps/half_gap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t highest = std::numeric_limits<int32_t>::max();

TEST(HalfGapTest, AgreesWithTheExtendedPrecisionRounding) {
  // Odd and even values of both signs give exact halves and ties, and the extremes reach
  // differences wider than int32.
  const std::vector<int32_t> values = {lowest, lowest + 1, -1000001, -7, -3, -2, -1, 0, 1, 2, 3, 4, 5,
                                       6,      7,          23,       29, 1000003, highest - 1, highest};
  for (const int32_t a : values) {
    for (const int32_t b : values) {
      rt::clear_deferred_error();
      // Casting before subtracting keeps the difference and its half exact, where int32 arithmetic
      // could overflow.
      const rt::float80 exact = (static_cast<rt::float80>(a) - b) / 2;
      const int32_t expected = rt::round_int32(exact);
      // Saved before the next clear, so the error checked below comes from half_of_difference
      // alone.
      const uint8_t expected_error = rt::deferred_error();
      rt::clear_deferred_error();
      EXPECT_EQ(rt::half_of_difference(a, b), expected) << a << " - " << b;
      EXPECT_EQ(rt::deferred_error(), expected_error) << a << " - " << b;
      // Only highest - lowest overflows, at 2147483647.5; the opposite pair gives -2147483647.5,
      // whose even neighbour -2147483648 still fits.
      EXPECT_EQ(expected_error, exact > highest ? rt::error_code::overflow : 0) << a << " - " << b;
    }
  }
  rt::clear_deferred_error();
}

TEST(HalfGapTest, TiesGoToTheEvenHalf) {
  // 2.5 goes down to 2 but 3.5 up to 4; 29 - 23 is no tie.
  const struct { int32_t a, b, half; } cases[] = {
      {3, 0, 2}, {1, 0, 0}, {5, 0, 2}, {7, 0, 4}, {3, 2, 0}, {0, 1, 0}, {0, 3, -2}, {29, 23, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::half_of_difference(c.a, c.b), c.half) << c.a << " - " << c.b;
}

}  // namespace
