// The random numbers: time_of_day from the tick count, the seed's single
// precision bit pattern, and the generator's sequence, with values worked
// out by hand from the rules.
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/program_fixture.h"

namespace {

// The run-time's constant: the double nearest to 0.05492549321979919.
constexpr rt::float80 seconds_per_tick = 0x1.c1f31ba31008bp-5;

TEST(TimeOfDay, IsTheTickCountInSecondsInTheExtendedFormat) {
  struct Case {
    uint32_t ticks;
    rt::float80 seconds;
  };
  const Case cases[] = {{0, 0}, {1, seconds_per_tick}, {18, 18 * seconds_per_tick},
                        {0x1800AF, 0x1800AF * seconds_per_tick}};
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    vm.clock().set_ticks(c.ticks);
    rt::float80 seconds = -1;
    test_support::run_on(vm, [&] { seconds = rt::time_of_day(); });
    EXPECT_EQ(seconds, c.seconds) << c.ticks;
  }
}

TEST(RandomUnit, FollowsTheSeedsSinglePrecisionPattern) {
  struct Case {
    rt::float80 seed;
    std::vector<rt::float80> values;
  };
  // Seed 0: state 0 -> 1 -> 134775814 -> ...; seed 1.0f is 0x3F800000.
  // Seed 1 + 2^-30 rounds to 1.0f as well.
  const Case cases[] = {
      {0, {0, 67387907.0L / 2147483648.0L, 1849087503.0L / 2147483648.0L}},
      {1, {515899392.0L / 2147483648.0L}},
      {1 + 1.0L / (1 << 30), {515899392.0L / 2147483648.0L}},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    std::vector<rt::float80> values;
    test_support::run_on(vm, [&] {
      rt::seed_random(c.seed);
      for (size_t i = 0; i < c.values.size(); ++i) values.push_back(rt::random_unit());
    });
    EXPECT_EQ(values, c.values) << c.seed;
  }
}

}  // namespace
