// The pause on the virtual machine, where every halt lasts exactly one
// tick: its length in ticks, its range, and the handlers that run in it.
#include "runtime/wait.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/platform/keymap.h"
#include "runtime/traps.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::run_on;

// The length is given because the first byte is zero; without it the string would be empty.
const std::string esc_definition("\x00\x01", 2);

// Kept outside the tests because a handler takes no arguments. The test that counts must set it to
// 0 first.
int escape_runs = 0;
void count_escape() { ++escape_runs; }

TEST(WaitSeconds, LastsTheSecondsInWholeTicks) {
  struct Case {
    rt::float80 seconds;
    uint32_t ticks;
  };
  for (const Case& c : {Case{2, 36}, Case{1, 18}, Case{0.5L, 9}, Case{0, 0}, Case{0.027L, 0}, Case{0.028L, 1}}) {
    virt::VirtualMachine vm;
    uint32_t before = 0, after = 0;
    run_on(vm, [&] {
      // Both readings are taken inside the program, so ticks spent in its start and end steps
      // cannot enter the difference.
      before = vm.clock().ticks();
      rt::wait_seconds(c.seconds);
      after = vm.clock().ticks();
    });
    EXPECT_EQ(after - before, c.ticks) << c.seconds << " s";
  }
}

TEST(WaitSeconds, OutsideZeroToADayIsRunTimeErrorFive) {
  // NaN needs its own case: it compares false with both limits, so a check for too small or too
  // large would let it pass.
  for (rt::float80 seconds : {-1.0L, -0.001L, 86400.001L, 86401.0L, std::numeric_limits<rt::float80>::quiet_NaN()}) {
    virt::VirtualMachine vm;
    EXPECT_EQ(run_on(vm, [&] { rt::wait_seconds(seconds); }), 5) << seconds << " s";
  }
}

TEST(WaitSeconds, EscEndsThePauseWithinOneTick) {
  virt::VirtualMachine vm;
  // Tick 5 falls inside the pause, which would otherwise last 36 ticks.
  vm.at_tick(5, [](virt::VirtualMachine& m) { m.strike(pc::key_for_character(27)); });
  bool went_on = false;
  const int status = run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::set_key_handler(15, rt::end_program);
    rt::key_trap_on(15);
    rt::wait_seconds(2);
    went_on = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(went_on);
  EXPECT_EQ(vm.clock().ticks(), 5u);
}

// The handler runs for the key at tick 5 and returns. The pause then lasts one more tick and ends
// at 6; the rest of the 36 is dropped.
TEST(WaitSeconds, AHandlerThatReturnsCutsThePauseToOneTick) {
  virt::VirtualMachine vm;
  vm.at_tick(5, [](virt::VirtualMachine& m) { m.strike(pc::key_for_character(27)); });
  escape_runs = 0;
  uint32_t ended_at = 0;
  run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::set_key_handler(15, count_escape);
    rt::key_trap_on(15);
    rt::wait_seconds(2);
    ended_at = vm.clock().ticks();
  });
  EXPECT_EQ(escape_runs, 1);
  EXPECT_EQ(ended_at, 6u);
}

TEST(WaitSeconds, StartsTheTickSourceAndTheEndStepsStopIt) {
  virt::VirtualMachine vm;
  bool running_after_wait = false;
  run_on(vm, [&] {
    rt::wait_seconds(1);
    // Must be read before the program ends, since the end steps stop the ticks again.
    running_after_wait = vm.tick_source_running();
  });
  EXPECT_TRUE(running_after_wait);
  EXPECT_FALSE(vm.tick_source_running());
}

}  // namespace
