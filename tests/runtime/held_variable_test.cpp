// A loop that holds a program variable in a register: the global is left
// alone while nothing can see it, a handler sees it as the loop's last
// completed statement left it, what the handler writes is what the loop
// goes on with, and the loop's end leaves its last value there. A quiet
// turn meets an event at the next turn; a polling one at every marker. The
// location reaches the error line through a call aside.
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
  rt::Held<uint32_t> location{rt::program_location};
  rt::Held<rt::int32> count{::count};
  void write_back() const { rt::write_back_all(location, count); }
  void take_back() { rt::take_back_all(location, count); }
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
    const auto turn = [&](auto kind) {
      STEP_HOLDING(loop, kind) ++turns;
      STEP_HOLDING(loop, kind) loop.count = loop.count + 1;
      if (loop.count == 2 || loop.count == 104) globals_seen_by_loop.push_back(::count);
      STEP_HOLDING(loop, kind) if (loop.count == 3) vm.strike(pc::key_for_character(27));
      STEP_HOLDING(loop, kind) if (loop.count >= 105) return false;
      return true;
    };
    rt::run_held_turns(turn);
    loop.write_back();
  });
  EXPECT_EQ(count_seen_by_handler, 3);
  EXPECT_EQ(globals_seen_by_loop, (std::vector<rt::int32>{0, 100}));
  EXPECT_EQ(count, 105);
  EXPECT_EQ(turns, 3 + 5);
}

void note_count() { count_seen_by_handler = count; }

// A key struck inside a quiet turn's statement is met at the next turn's
// first statement; a machine that watches every statement makes every turn
// poll, and meets it at the next statement.
TEST(HeldVariableTest, AnEventDuringAQuietTurnIsMetAtTheNextTurnOrTheNextStatementWhenWatched) {
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    virt::VirtualMachine vm;
    test_support::home_cursor(vm);
    if (watched) vm.after_statements(1'000'000, [](virt::VirtualMachine&) {});
    count = 0;
    count_seen_by_handler = -1;
    test_support::run_on(vm, [&] {
      rt::define_trap_key(15, std::string("\x00\x01", 2));
      rt::set_key_handler(15, note_count);
      rt::key_trap_on(15);
      LoopVariables loop;
      rt::run_held_turns([&](auto kind) {
        STEP_HOLDING(loop, kind) loop.count = loop.count + 1;
        STEP_HOLDING(loop, kind) if (loop.count == 12) vm.strike(pc::key_for_character(27));
        STEP_HOLDING(loop, kind) loop.count = loop.count + 10;
        STEP_HOLDING(loop, kind) if (loop.count >= 50) return false;
        return true;
      });
      loop.write_back();
    });
    EXPECT_EQ(count_seen_by_handler, watched ? 12 : 22);
  }
}

// An error raised aside names the statement that raised it, though the
// markers of a quiet turn store no location.
TEST(HeldVariableTest, ACallAsideSeesTheLocationOfItsStatement) {
  virt::VirtualMachine vm;
  count = 0;
  uint32_t location_seen = 0, raising_line = 0;
  test_support::run_on(vm, [&] {
    LoopVariables loop;
    rt::run_held_turns([&](auto kind) {
      STEP_HOLDING(loop, kind) loop.count = loop.count + 1;
      STEP_HOLDING(loop, kind) if (loop.count == 3) {
        raising_line = __LINE__ - 1;
        rt::call_aside(loop, [&] { location_seen = rt::program_location; });
      }
      STEP_HOLDING(loop, kind) if (loop.count >= 5) return false;
      return true;
    });
  });
  EXPECT_NE(raising_line, 0u);
  EXPECT_EQ(location_seen, raising_line);
}

}  // namespace
