// A loop that holds a program variable in a register: a handler sees the
// global as the loop's last completed statement left it, and what the
// handler writes is what the loop goes on with.
#include "runtime/held_variable.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/keymap.h"
#include "runtime/statement.h"
#include "runtime/traps.h"
#include "tests/support/program_fixture.h"

namespace {

rt::int32 count = 0;
rt::int32 count_seen_by_handler = -1;

void on_escape() {
  count_seen_by_handler = count;
  count = 100;
}

struct LoopVariables {
  rt::Held<rt::int32> count{::count};
  void take_back() { count.take_back(); }
};

TEST(HeldVariableTest, HandlersSeeTheGlobalAndTheLoopTakesBackWhatTheyWrote) {
  virt::VirtualMachine vm;
  test_support::home_cursor(vm);
  count = 0;
  count_seen_by_handler = -1;
  int turns = 0;
  test_support::run_on(vm, [&] {
    rt::define_trap_key(15, std::string("\x00\x01", 2));
    rt::set_key_handler(15, on_escape);
    rt::key_trap_on(15);
    LoopVariables loop;
    for (;;) {
      STEP_HOLDING(loop) ++turns;
      STEP_HOLDING(loop) loop.count = loop.count + 1;
      STEP_HOLDING(loop) if (loop.count == 3) vm.strike(pc::key_for_character(27));
      STEP_HOLDING(loop) if (loop.count >= 105) break;
    }
  });
  EXPECT_EQ(count_seen_by_handler, 3);
  EXPECT_EQ(count, 105);
  EXPECT_EQ(turns, 3 + 5);
}

}  // namespace
