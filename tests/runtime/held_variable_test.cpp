// A loop that holds a program variable in a register: the global is left
// alone while nothing can see it, a handler sees it as the loop's last
// completed statement left it, what the handler writes is what the loop
// goes on with, and the loop's end leaves its last value there.
#include "runtime/held_variable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/keymap.h"
#include "runtime/statement.h"
#include "runtime/traps.h"
#include "tests/support/program_fixture.h"

namespace {

rt::int32 count = 0;
rt::int32 count_seen_by_handler = -1;
// The global as the loop's own statements found it after count was raised.
std::vector<rt::int32> globals_seen_by_loop;

void on_escape() {
  count_seen_by_handler = count;
  count = 100;
}

struct LoopVariables {
  rt::Held<rt::int32> count{::count};
  void write_back() const { count.write_back(); }
  void take_back() { count.take_back(); }
};

TEST(HeldVariableTest, HandlersSeeTheGlobalAndTheLoopTakesBackWhatTheyWrote) {
  virt::VirtualMachine vm;
  test_support::home_cursor(vm);
  count = 0;
  count_seen_by_handler = -1;
  globals_seen_by_loop.clear();
  int turns = 0;
  test_support::run_on(vm, [&] {
    rt::define_trap_key(15, std::string("\x00\x01", 2));
    rt::set_key_handler(15, on_escape);
    rt::key_trap_on(15);
    LoopVariables loop;
    for (;;) {
      STEP_HOLDING(loop) ++turns;
      STEP_HOLDING(loop) loop.count = loop.count + 1;
      if (loop.count == 2 || loop.count == 104) globals_seen_by_loop.push_back(::count);
      STEP_HOLDING(loop) if (loop.count == 3) vm.strike(pc::key_for_character(27));
      STEP_HOLDING(loop) if (loop.count >= 105) break;
    }
    loop.write_back();
  });
  EXPECT_EQ(count_seen_by_handler, 3);
  EXPECT_EQ(globals_seen_by_loop, (std::vector<rt::int32>{0, 100}));
  EXPECT_EQ(count, 105);
  EXPECT_EQ(turns, 3 + 5);
}

}  // namespace
