// Event traps on the virtual machine: which key presses are recorded and
// which reach the BIOS buffer, the timer countdown, the order and the one
// handler per poll of dispatch, held events, nesting, and the ends a
// handler or Ctrl+Break can bring.
#include "runtime/traps.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/platform/keymap.h"
#include "runtime/statement.h"
#include "runtime/wait.h"
#include "tests/support/program_fixture.h"

namespace {

using rt::TrapState;
using rt::TrapStatus;
using test_support::home_cursor;
using test_support::run_on;

// The programs' definition of the Esc key: no Shift, Ctrl or Alt, Num Lock
// and Caps Lock off.
const std::string esc_definition("\x00\x01", 2);
// Compared in the tests below as character 27 with the Escape scan code, which is how it arrives
// in the BIOS buffer when no trap takes it.
const pc::KeyEvent esc = pc::key_for_character(27);

// Takes the key by value, so the shared `esc` constant stays as it is. The given state replaces
// the key's old one whole; bits are not added to it.
pc::KeyEvent with_shift_state(pc::KeyEvent key, uint8_t shift_state) {
  key.shift_state = shift_state;
  return key;
}

// One handler run: which trap, at which tick.
struct Run {
  std::string trap;
  uint32_t tick;
};

// Handlers are plain functions of the program, so what they see goes into
// globals, as a program's variables would.
std::vector<Run> runs;
// Handlers take no arguments, so those that strike keys or advance ticks while they run reach the
// machine through this pointer. It is valid from SetUp to TearDown.
virt::VirtualMachine* running_vm = nullptr;

// The tick comes from rt::machine(), not from the fixture's `vm`, so handlers can also record runs
// in tests that build a machine of their own.
void note(const char* trap) { runs.push_back({trap, rt::machine().clock().ticks()}); }
void on_escape() { note("esc"); }
void on_timer() { note("timer"); }
void on_f1() { note("f1"); }
void on_up() { note("up"); }
void on_f12() { note("f12"); }
void on_key16() { note("key16"); }

// Returns a copy without the ticks: a test can keep it as a snapshot of the order so far while
// later handlers go on adding to `runs`.
std::vector<std::string> trap_names() {
  std::vector<std::string> names;
  for (const Run& run : runs) names.push_back(run.trap);
  return names;
}

class TrapsTest : public ::testing::Test {
 protected:
  // `runs` is global and outlives each test, so it has to be emptied here. Tests that loop over
  // several machines clear it again for each case.
  void SetUp() override {
    runs.clear();
    running_vm = &vm;
    home_cursor(vm);
  }
  void TearDown() override { running_vm = nullptr; }

  // Arms key 15 as the programs do, with on_escape as its handler.
  static void arm_escape() {
    // The trap goes on last: a key struck while it is still off goes to the BIOS buffer, even with
    // the definition and the handler in place.
    rt::define_trap_key(15, esc_definition);
    rt::set_key_handler(15, on_escape);
    rt::key_trap_on(15);
  }

  virt::VirtualMachine vm;
};

// Whether a key is trapped is settled when it is struck. Turning the trap on afterwards and
// polling twice (once in the STEP marker, once by the call) neither runs the handler nor takes the
// key back out of the buffer.
TEST_F(TrapsTest, EscBeforeKeyTrapOnReachesTheBiosBuffer) {
  std::optional<pc::BiosKey> buffered;
  run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::set_key_handler(15, on_escape);
    vm.strike(esc);
    STEP rt::key_trap_on(15);
    STEP rt::poll_events();
    buffered = rt::machine().keyboard().take_key();
  });
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(buffered, (pc::BiosKey{27, pc::scan::escape}));
}

// Presses `key` with the trap key `definition` armed as key 15; returns
// whether the trap recorded it (else the key must be in the BIOS buffer).
bool trapped(const std::string& definition, const pc::KeyEvent& key) {
  // A new machine for each call, so no key or definition of an earlier case can decide the result.
  virt::VirtualMachine vm;
  bool buffered = false;
  runs.clear();
  run_on(vm, [&] {
    rt::define_trap_key(15, definition);
    rt::set_key_handler(15, on_escape);
    rt::key_trap_on(15);
    vm.strike(key);
    // The STEP marker polls before its statement runs, so a recorded key has already had its
    // handler called when the buffer is looked at.
    STEP buffered = rt::machine().keyboard().key_available();
  });
  // Exactly one of the two must hold: a key that was both trapped and buffered fails here, and so
  // does one that got lost.
  EXPECT_NE(buffered, !runs.empty()) << "a key is either trapped or buffered";
  return !runs.empty();
}

// Lock keys and held keys count against a definition whose first byte is 0, apart from Scroll Lock
// and Insert. Ignoring one bit does not excuse another: Scroll Lock alone still matches, Scroll
// Lock with Caps Lock does not.
TEST_F(TrapsTest, EscDefinitionIgnoresScrollLockAndInsertOnly) {
  struct Case {
    const char* held;
    uint8_t shift_state;
    bool trapped;
  };
  const Case cases[] = {
      {"nothing", 0, true},
      {"Num Lock", pc::shift::num_lock, false},
      {"Caps Lock", pc::shift::caps_lock, false},
      {"left Shift", pc::shift::left_shift, false},
      {"right Shift", pc::shift::right_shift, false},
      {"Ctrl", pc::shift::ctrl, false},
      {"Alt", pc::shift::alt, false},
      {"Scroll Lock", pc::shift::scroll_lock, true},
      {"Insert", pc::shift::insert, true},
      {"Scroll Lock and Insert", pc::shift::scroll_lock | pc::shift::insert, true},
      {"Scroll Lock and Caps Lock", pc::shift::scroll_lock | pc::shift::caps_lock, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trapped(esc_definition, with_shift_state(esc, c.shift_state)), c.trapped) << "Esc with " << c.held;
}

// Byte 0 is the shift state wanted, byte 1 the scan code, and an optional byte 2 the shift bits to
// ignore. Either Shift key satisfies a definition that asks for one. In the 7-bit case 80h loses
// its top bit and becomes 0, so nothing is ignored, and Scroll Lock held along with the wanted
// Ctrl spoils the match.
TEST_F(TrapsTest, DefinitionsMatchTheScanCodeAndTheMaskedShiftState) {
  const pc::KeyEvent a = pc::key_for_character('a');
  struct Case {
    const char* what;
    std::string definition;
    pc::KeyEvent key;
    bool trapped;
  };
  // The lengths are passed because definitions may hold zero bytes: without the 3, the string
  // built from a literal starting with \x00 would be empty.
  const std::vector<Case> cases = {
      {"another key", esc_definition, a, false},
      {"byte 2 replaces the Scroll Lock rule", std::string("\x00\x01\x60", 3),
       with_shift_state(esc, pc::shift::num_lock | pc::shift::caps_lock), true},
      {"a 3-byte definition minds Scroll Lock", std::string("\x00\x01\x60", 3),
       with_shift_state(esc, pc::shift::scroll_lock), false},
      {"byte 2 is taken to 7 bits", std::string("\x04\x01\x80", 3),
       with_shift_state(esc, pc::shift::ctrl | pc::shift::scroll_lock), false},
      {"right Shift required, left held", std::string("\x01\x1E", 2), with_shift_state(a, pc::shift::left_shift), true},
      {"left Shift required, right held", std::string("\x02\x1E", 2), with_shift_state(a, pc::shift::right_shift),
       true},
      {"Shift required, none held", std::string("\x02\x1E", 2), a, false},
      {"one Shift bit ignored still needs a Shift", std::string("\x02\x1E\x01", 3), a, false},
      {"one Shift bit ignored, the other Shift held", std::string("\x02\x1E\x01", 3),
       with_shift_state(a, pc::shift::right_shift), true},
      {"Ctrl and Alt required", std::string("\x0C\x1E", 2), with_shift_state(a, pc::shift::ctrl | pc::shift::alt),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(trapped(c.definition, c.key), c.trapped) << c.what;
}

// These numbers need no define_trap_key call: 1 and 10 are F1 and F10, 11 to 14 the arrows up,
// left, right and down, 30 and 31 F11 and F12. Several cases hold a Shift, Ctrl, Alt or lock key
// that would stop a two-byte definition from matching.
TEST_F(TrapsTest, FixedKeysMatchByScanCodeWhateverTheShiftState) {
  struct Case {
    int16_t number;
    pc::KeyEvent key;
  };
  const Case cases[] = {
      {1, pc::key_without_character(pc::scan::f1, pc::shift::alt)},
      {10, pc::key_without_character(pc::scan::f10, pc::shift::caps_lock | pc::shift::left_shift)},
      {11, pc::key_without_character(pc::scan::up, pc::shift::num_lock)},
      {12, pc::key_without_character(pc::scan::left)},
      {13, pc::key_without_character(pc::scan::right, pc::shift::ctrl)},
      {14, pc::key_without_character(pc::scan::down)},
      {30, pc::key_without_character(pc::scan::f11, pc::shift::right_shift)},
      {31, pc::key_without_character(pc::scan::f12, pc::shift::scroll_lock)},
      // A grey arrow: its E0h prefix goes on, the arrow matches like its twin.
      {11, pc::KeyEvent{pc::scan::up, 0, 0, pc::KeyEvent::Prefix::extended}},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine machine;
    // Starts as true, the failing value, so a program that ended before reaching the STEP line
    // could not pass the check below.
    bool buffered = true;
    runs.clear();
    run_on(machine, [&] {
      rt::set_key_handler(c.number, on_f1);
      rt::key_trap_on(c.number);
      machine.strike(c.key);
      STEP buffered = rt::machine().keyboard().key_available();
    });
    EXPECT_EQ(trap_names(), std::vector<std::string>{"f1"}) << "key " << c.number;
    EXPECT_FALSE(buffered) << "key " << c.number;
  }
}

// A handler alone does not arm a trap. Without key_trap_on the press is left to the BIOS, where F1
// shows up as character 0 with its scan code.
TEST_F(TrapsTest, AFixedKeyThatIsOffGoesOnToTheBios) {
  std::optional<pc::BiosKey> buffered;
  run_on(vm, [&] {
    rt::set_key_handler(1, on_f1);
    vm.strike(pc::key_without_character(pc::scan::f1));
    STEP buffered = rt::machine().keyboard().take_key();
  });
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(buffered, (pc::BiosKey{0, pc::scan::f1}));
}

TEST_F(TrapsTest, TheByteAfterF0hGoesOnToTheBios) {
  std::optional<pc::BiosKey> buffered;
  run_on(vm, [&] {
    arm_escape();
    // Delivered straight to the keyboard as a bare scan code. It makes the next key bypass the
    // traps, so the first Esc is buffered although key 15 is armed.
    rt::machine().keyboard().deliver(pc::KeyEvent{0xF0, 0, 0});
    vm.strike(esc);
    STEP buffered = rt::machine().keyboard().take_key();
    vm.strike(esc);  // the rule covers one byte only
    STEP rt::poll_events();
  });
  EXPECT_EQ(buffered, (pc::BiosKey{27, pc::scan::escape}));
  EXPECT_EQ(trap_names(), std::vector<std::string>{"esc"});
}

// Keys 15 and 16 share one definition. While only 16 is on it gets the key; once both are on, 15
// wins although it was armed later, and the press is not passed on to 16 as well.
TEST_F(TrapsTest, TheFirstArmedMatchingDefinitionGetsTheKey) {
  std::vector<std::string> first, second;
  run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::define_trap_key(16, esc_definition);
    rt::set_key_handler(15, on_escape);
    rt::set_key_handler(16, on_key16);
    rt::key_trap_on(16);
    vm.strike(esc);  // 15 matches but is off: 16 gets it
    STEP first = trap_names();
    rt::key_trap_on(15);
    vm.strike(esc);  // now 15, and 16 sees nothing
    STEP rt::poll_events();
    STEP second = trap_names();
  });
  EXPECT_EQ(first, std::vector<std::string>{"key16"});
  EXPECT_EQ(second, (std::vector<std::string>{"key16", "esc"}));
}

// Unlike a definition with a scan code, this one does not swallow the key. Ctrl+A sets off the
// trap and is buffered too, so two keys wait at the end: the plain `a` and Ctrl+A.
TEST_F(TrapsTest, AShiftStateOnlyDefinitionFiresAfterAKeyGoesOn) {
  // Scan code 0: Ctrl alone, tested after every key that goes on to the BIOS.
  std::vector<std::string> after_plain_key, after_ctrl_key;
  int buffered = 0;
  run_on(vm, [&] {
    rt::define_trap_key(16, std::string("\x04\x00", 2));
    rt::set_key_handler(16, on_key16);
    rt::key_trap_on(16);
    vm.strike(pc::key_for_character('a'));
    STEP after_plain_key = trap_names();
    vm.strike(pc::key_for_character(1));  // Ctrl+A
    STEP after_ctrl_key = trap_names();
    while (rt::machine().keyboard().take_key()) ++buffered;
  });
  EXPECT_TRUE(after_plain_key.empty());
  EXPECT_EQ(after_ctrl_key, std::vector<std::string>{"key16"});
  EXPECT_EQ(buffered, 2);
}

// Keys 15 to 29 can be defined, with 2 or 3 bytes; handlers and key_trap_on take 1 to 31; a timer
// interval runs from 0 to 86400 seconds, both ends included. The cases sit on these edges and just
// beyond them.
TEST_F(TrapsTest, ArgumentsOutsideTheirRangesAreRunTimeErrorFive) {
  struct Case {
    const char* call;
    // A plain function pointer is enough because the lambdas capture nothing: the definition and
    // the handlers they use live at namespace scope.
    void (*body)();
    int status;
  };
  const Case cases[] = {
      {"define_trap_key(11)", [] { rt::define_trap_key(11, esc_definition); }, 5},
      {"define_trap_key(14)", [] { rt::define_trap_key(14, esc_definition); }, 5},
      {"define_trap_key(1)", [] { rt::define_trap_key(1, esc_definition); }, 5},
      {"define_trap_key(30)", [] { rt::define_trap_key(30, esc_definition); }, 5},
      {"define_trap_key(15)", [] { rt::define_trap_key(15, esc_definition); }, 0},
      {"define_trap_key(29)", [] { rt::define_trap_key(29, std::string("\x00\x01\x20", 3)); }, 0},
      {"an empty definition", [] { rt::define_trap_key(15, ""); }, 5},
      {"a 1-byte definition", [] { rt::define_trap_key(15, std::string(1, '\0')); }, 5},
      {"a 4-byte definition", [] { rt::define_trap_key(15, std::string(4, '\0')); }, 5},
      {"set_key_handler(0)", [] { rt::set_key_handler(0, on_escape); }, 5},
      {"set_key_handler(32)", [] { rt::set_key_handler(32, on_escape); }, 5},
      {"set_key_handler(31)", [] { rt::set_key_handler(31, on_escape); }, 0},
      {"key_trap_on(0)", [] { rt::key_trap_on(0); }, 5},
      {"key_trap_on(-1)", [] { rt::key_trap_on(-1); }, 5},
      {"key_trap_on(32)", [] { rt::key_trap_on(32); }, 5},
      {"key_trap_on(1)", [] { rt::key_trap_on(1); }, 0},
      {"a timer interval of -1 s", [] { rt::set_timer_handler(-1, on_timer); }, 5},
      {"a timer interval of 86401 s", [] { rt::set_timer_handler(86401, on_timer); }, 5},
      {"a timer interval of NaN", [] { rt::set_timer_handler(std::numeric_limits<rt::float80>::quiet_NaN(), on_timer); }, 5},
      {"a timer interval of 86400 s", [] { rt::set_timer_handler(86400, on_timer); }, 0},
      {"a timer interval of 0 s", [] { rt::set_timer_handler(0, on_timer); }, 0},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine machine;
    // A run-time error ends the program and its number becomes the exit status, so 5 means the
    // call was refused and 0 that it was accepted.
    EXPECT_EQ(run_on(machine, c.body), c.status) << c.call;
  }
}

TEST(TrapTicks, SecondsRoundToTheNearestTick) {
  virt::VirtualMachine vm;
  std::vector<uint32_t> ticks;
  run_on(vm, [&] {
    // One second is about 18.2 ticks and gives 18; two are 36.4 and give 36. The last value is a
    // full day, the longest interval a timer accepts.
    for (rt::float80 seconds : {1.0L, 2.0L, 3.0L, 0.5L, 0.0L, 0.027L, 0.028L, 86400.0L})
      ticks.push_back(rt::ticks_for_seconds(seconds));
  });
  // 3 s = 54.62 ticks, 0.5 s = 9.10, 0.027 s = 0.49, 0.028 s = 0.51.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{18, 36, 55, 9, 0, 0, 1, 1573040}));
}

// The program's tick count when the timer trap went on.
uint32_t timer_on_tick = 0;

// Ticks are counted from timer_on_tick, which a test must set just before timer_trap_on; the
// expected numbers then do not depend on where the machine's clock stood.
std::vector<uint32_t> ticks_after_timer_on(const std::string& trap) {
  std::vector<uint32_t> ticks;
  for (const Run& run : runs)
    if (run.trap == trap) ticks.push_back(run.tick - timer_on_tick);
  return ticks;
}

// The interval is rounded once, from 18.2 to 18 ticks, and then repeats from expiry to expiry, so
// the runs fall on exact multiples of 18 and no fraction is carried over.
TEST_F(TrapsTest, AOneSecondTimerIsDueEveryEighteenTicksFromTimerTrapOn) {
  vm.tick_every(1);
  run_on(vm, [&] {
    rt::set_timer_handler(1, on_timer);
    // Ticks before timer_trap_on are not counted.
    for (int i = 0; i < 10; ++i) {
      STEP rt::poll_events();
    }
    timer_on_tick = vm.clock().ticks();
    rt::timer_trap_on();
    // The limit of 1000 turns keeps a timer that does not fire from hanging the test; the check on
    // the recorded ticks then fails instead.
    for (int i = 0; i < 1000 && runs.size() < 4; ++i) {
      STEP rt::poll_events();
    }
  });
  EXPECT_EQ(ticks_after_timer_on("timer"), (std::vector<uint32_t>{18, 36, 54, 72}));
}

TEST_F(TrapsTest, LongIntervalsCountDownSixteenBitsAtATime) {
  // 3600 s is 65543 ticks. An interval of exactly 65536 ticks runs 65536
  // ticks longer: its low word starts at 0 and must wrap once more.
  struct Case {
    rt::float80 seconds;
    uint32_t expected_period;
  };
  // 65543 is 65536 + 7: the low word runs out after 7 ticks and the high word adds one full round.
  // With a low word of 0 the first round itself takes 65536 ticks, so 65536 becomes 131072 and an
  // interval of 0 becomes 65536.
  const Case cases[] = {{3600, 65543}, {65536 / pc::ticks_per_second, 131072}, {0, 65536}};
  for (const Case& c : cases) {
    virt::VirtualMachine machine;
    runs.clear();
    run_on(machine, [&] {
      rt::set_timer_handler(c.seconds, on_timer);
      timer_on_tick = machine.clock().ticks();
      rt::timer_trap_on();
      // One poll after each tick, with no STEP marker to add another, so an event runs on the tick
      // it falls due. The last turn is exactly the second due tick: an event even one tick late
      // would be missing from the result.
      for (uint32_t i = 0; i < 2 * c.expected_period; ++i) {
        machine.advance_tick();
        rt::poll_events();
      }
    });
    EXPECT_EQ(ticks_after_timer_on("timer"), (std::vector<uint32_t>{c.expected_period, 2 * c.expected_period}))
        << c.seconds << " s";
  }
}

// A handler that takes 3 seconds the first time it runs.
TrapStatus status_after_slow_run;
void slow_timer() {
  note("timer");
  // The timer is the sole trap with a handler here, so more than one entry means a later run.
  // Those return at once; otherwise each run would delay the next.
  if (runs.size() > 1) return;
  rt::wait_seconds(3);
  // Read while the handler is still active, which is why the state is `running` and the expiry
  // during the wait shows as pending.
  status_after_slow_run = rt::trap_status(rt::trap::timer);
}

// The first run starts at tick 18 and waits 3 s, or 55 ticks, until 73. The expiries at 36, 54 and
// 72 collapse into one held event, which runs at 73. The next expiry, at 90, is on the original
// schedule and not 18 ticks after the late run.
TEST_F(TrapsTest, AThreeSecondHandlerLeavesExactlyOneMoreTimerEvent) {
  vm.tick_every(1);
  run_on(vm, [&] {
    rt::set_timer_handler(1, slow_timer);
    timer_on_tick = vm.clock().ticks();
    rt::timer_trap_on();
    for (int i = 0; i < 1000 && runs.size() < 3; ++i) {
      STEP rt::poll_events();
    }
  });
  // Three expiries fall inside the 55-tick handler; one event is held and
  // runs at the next poll; the countdown went on meanwhile (due at 90).
  EXPECT_EQ(status_after_slow_run, (TrapStatus{TrapState::running, true}));
  EXPECT_EQ(ticks_after_timer_on("timer"), (std::vector<uint32_t>{18, 18 + 55, 90}));
}

// A handler under which Esc is held down: auto-repeat sends more make codes.
TrapStatus status_during_repeat;
void escape_held_down() {
  note("esc");
  // The second run comes from the held event. Without this return it would hold the key down again
  // and leave yet another event behind.
  if (runs.size() > 1) return;
  running_vm->hold(esc, 5);
  rt::poll_events();  // its own trap runs: nothing is dispatched
  status_during_repeat = rt::trap_status(15);
}

TEST_F(TrapsTest, AutoRepeatDuringTheHandlerLeavesOnePendingEvent) {
  bool buffered = true;
  run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::set_key_handler(15, escape_held_down);
    rt::key_trap_on(15);
    vm.strike(esc);
    // More turns than are needed for two runs, so that if each repeat had been stored as an event
    // of its own, the extra handler calls would show up in `runs`.
    for (int i = 0; i < 5; ++i) {
      STEP rt::poll_events();
    }
    vm.release(esc);
    // The repeats arrive while the trap is running, and are still taken by it: none of them may
    // slip through to the BIOS buffer.
    buffered = rt::machine().keyboard().key_available();
  });
  EXPECT_EQ(status_during_repeat, (TrapStatus{TrapState::running, true}));
  EXPECT_EQ(trap_names(), (std::vector<std::string>{"esc", "esc"}));
  EXPECT_FALSE(buffered);
}

// The keys are struck in the order Esc, F12, Up, F1, yet run as timer, F1, Up, F12, Esc. The order
// of arrival plays no part, nor does the plain key number: F12 is key 31 and still comes before
// Esc, which is key 15.
TEST_F(TrapsTest, OneHandlerPerPollInTheirOrder) {
  std::vector<std::vector<std::string>> after_each_poll;
  run_on(vm, [&] {
    rt::set_timer_handler(1, on_timer);
    rt::timer_trap_on();
    arm_escape();
    // These traps go on before they have handlers, which is allowed: an event without a handler
    // waits. The handlers are in place before the first poll.
    for (int16_t key : {1, 11, 31}) rt::key_trap_on(key);
    rt::set_key_handler(1, on_f1);
    rt::set_key_handler(11, on_up);
    rt::set_key_handler(31, on_f12);
    vm.strike(esc);
    vm.strike(pc::key_without_character(pc::scan::f12));
    vm.strike(pc::key_without_character(pc::scan::up));
    vm.strike(pc::key_without_character(pc::scan::f1));
    for (int i = 0; i < 18; ++i) vm.advance_tick();
    // Six turns make twelve polls for five events. The spare polls show that no event is
    // dispatched twice.
    for (int i = 0; i < 6; ++i) {
      STEP rt::poll_events();
      after_each_poll.push_back(trap_names());
    }
  });
  // The STEP marker polls as well as poll_events, so each turn runs two.
  using Names = std::vector<std::string>;
  EXPECT_EQ(after_each_poll.front(), (Names{"timer", "f1"}));
  EXPECT_EQ(after_each_poll.back(), (Names{"timer", "f1", "up", "f12", "esc"}));
}

// Esc is struck before the 18 ticks that make the timer due, and still runs second. The polls are
// bare calls without STEP, so that each dispatch can be seen by itself.
TEST_F(TrapsTest, TimerAndEscPendingTogetherRunTheTimerFirst) {
  std::vector<std::string> after_first_poll;
  run_on(vm, [&] {
    rt::set_timer_handler(1, on_timer);
    rt::timer_trap_on();
    arm_escape();
    vm.strike(esc);
    for (int i = 0; i < 18; ++i) vm.advance_tick();
    rt::poll_events();
    after_first_poll = trap_names();
    rt::poll_events();
  });
  EXPECT_EQ(after_first_poll, std::vector<std::string>{"timer"});
  EXPECT_EQ(trap_names(), (std::vector<std::string>{"timer", "esc"}));
}

// Polling a pending trap that has no handler does not use up its event. It stays `on` and pending,
// and the first poll after set_key_handler runs it, with no new key press.
TEST_F(TrapsTest, APendingTrapWithoutHandlerWaitsForOne) {
  TrapStatus waiting;
  run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::key_trap_on(15);
    vm.strike(esc);
    STEP rt::poll_events();
    waiting = rt::trap_status(15);
    rt::set_key_handler(15, on_escape);
    STEP rt::poll_events();
  });
  EXPECT_EQ(waiting, (TrapStatus{TrapState::on, true}));
  EXPECT_EQ(trap_names(), std::vector<std::string>{"esc"});
}

// A timer handler during which Esc arrives and the timer expires again.
std::vector<std::string> seen_inside_timer;
void timer_with_nested_escape() {
  note("timer");
  if (runs.size() > 1) return;
  running_vm->strike(esc);
  // Eighteen ticks are one full interval, so the timer expires again while its own handler is
  // still active.
  for (int i = 0; i < 18; ++i) running_vm->advance_tick();
  rt::timer_trap_on();  // from inside its own handler: the trap stays running
  rt::poll_events();  // Esc runs nested; the timer is held
  rt::poll_events();
  // Copied before the handler returns. Two polls have gone by, so the absence of a second `timer`
  // shows that the event was held, not merely still waiting for a poll.
  seen_inside_timer = trap_names();
}

TEST_F(TrapsTest, HandlersNestOneLevelPerTrap) {
  run_on(vm, [&] {
    rt::set_timer_handler(1, timer_with_nested_escape);
    rt::timer_trap_on();
    arm_escape();
    for (int i = 0; i < 18; ++i) vm.advance_tick();
    // The STEP marker's poll starts the timer handler, inside which Esc runs. When it has
    // returned, the poll_events call dispatches the held timer event, giving the third entry.
    STEP rt::poll_events();
  });
  EXPECT_EQ(seen_inside_timer, (std::vector<std::string>{"timer", "esc"}));
  EXPECT_EQ(trap_names(), (std::vector<std::string>{"timer", "esc", "timer"}));
}

TEST_F(TrapsTest, AnEscHandlerCanEndTheProgram) {
  bool went_on = false;
  const int status = run_on(vm, [&] {
    rt::define_trap_key(15, esc_definition);
    rt::set_key_handler(15, rt::end_program);
    rt::key_trap_on(15);
    rt::set_timer_handler(1, on_timer);
    rt::timer_trap_on();
    vm.strike(esc);
    // The marker's poll calls end_program as the handler, and control does not come back: the
    // assignment is not reached, and the program ends with status 0 like a normal finish.
    STEP went_on = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(went_on);
  // The end steps took the timer hook off the clock and stopped the ticks.
  EXPECT_FALSE(vm.tick_source_running());
  // Forty ticks cover two intervals of 18. Were the timer still counting after the program's end,
  // the trap would be marked as pending.
  for (int i = 0; i < 40; ++i) vm.advance_tick();
  EXPECT_FALSE(rt::trap_status(rt::trap::timer).pending);
}

// A handler whose own statement leaves its location behind.
int handler_statement_line = 0;
void on_escape_with_a_statement() {
  // Has to stay directly above the STEP line, because the + 1 refers to it. The same holds for the
  // two bodies in the test below.
  handler_statement_line = __LINE__ + 1;
  STEP note("esc");
}

TEST_F(TrapsTest, AFailureAfterAHandlerReturnedReportsTheFailingStatement) {
  // The handler runs at the failing statement's marker, or at a poll inside
  // that statement (as in a wait); either way the error line names the
  // failing statement.
  int failing_line = 0;
  const std::vector<std::function<void()>> bodies = {
      [&] {
        failing_line = __LINE__ + 1;
        // Row 26 is refused with error 5, so the statement under this marker is the one that the
        // message has to name.
        STEP rt::set_cursor(26, 1);
      },
      [&] {
        failing_line = __LINE__ + 1;
        // The comma puts the poll and the failing call under a single STEP marker, so both belong
        // to one statement and one line number.
        STEP rt::poll_events(), rt::set_cursor(26, 1);
      },
  };
  for (const std::function<void()>& body : bodies) {
    virt::VirtualMachine machine;
    running_vm = &machine;
    runs.clear();
    const int status = run_on(machine, [&] {
      rt::define_trap_key(15, esc_definition);
      rt::set_key_handler(15, on_escape_with_a_statement);
      rt::key_trap_on(15);
      machine.strike(esc);
      body();
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(trap_names(), (std::vector<std::string>{"esc"}));
    // If the two lines were equal, the message check below could not tell whether the handler's
    // statement or the failing one had been reported.
    ASSERT_NE(handler_statement_line, failing_line);
    EXPECT_NE(machine.screen_text().find("Error 5 at pgm-ctr: " + std::to_string(failing_line)), std::string::npos)
        << machine.screen_text();
  }
}

TEST_F(TrapsTest, CtrlBreakEndsTheProgramAtItsNextConsoleWriteWithoutAMessage) {
  int statements_after_break = 0;
  bool buffered = true;
  const int status = run_on(vm, [&] {
    arm_escape();
    rt::print_text("one");
    // Ctrl with the Scroll Lock key is Ctrl+Break. It is noted as a request to end and leaves no
    // key in the BIOS buffer.
    vm.strike(pc::key_without_character(pc::scan::scroll_lock, pc::shift::ctrl | pc::shift::num_lock));
    buffered = rt::machine().keyboard().key_available();
    // The poll does not look at the request; the next console write does.
    for (int i = 0; i < 3; ++i) {
      STEP ++statements_after_break;
    }
    // The request is acted on before anything is written: `two` does not reach the screen, the
    // increment after it does not run, and the count stays at 3.
    rt::print_text("two");
    ++statements_after_break;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(buffered);
  EXPECT_EQ(statements_after_break, 3);
  EXPECT_EQ(vm.screen_text(), "one");
}

// The script is due after 10 statements, and the loop runs 20 while an Esc event is raised and
// dispatched in every turn. Each press is polled before the next one, so none merge and twenty
// presses give twenty runs.
TEST_F(TrapsTest, SummaryBitsLeaveTheMachinesStatementBitAlone) {
  bool script_ran = false;
  vm.after_statements(10, [&](virt::VirtualMachine&) { script_ran = true; });
  run_on(vm, [&] {
    arm_escape();
    for (int i = 0; i < 20; ++i) {
      vm.strike(esc);
      STEP rt::poll_events();
    }
  });
  EXPECT_TRUE(script_ran);
  EXPECT_EQ(trap_names().size(), 20u);
}

// The first program stops with a timer expiry and an Esc press not yet polled, and with its
// definition still set. None of that may carry over into the next program, although it runs in the
// same process.
TEST_F(TrapsTest, ProgramsStartWithEveryTrapOffAndNothingPending) {
  run_on(vm, [&] {
    arm_escape();
    rt::set_timer_handler(1, on_timer);
    rt::timer_trap_on();
    rt::key_trap_on(1);
    for (int i = 0; i < 18; ++i) vm.advance_tick();
    vm.strike(esc);
  });
  virt::VirtualMachine next;
  std::vector<TrapStatus> statuses;
  bool buffered = false;
  runs.clear();
  run_on(next, [&] {
    // The timer and keys 1 to 31 give 32 entries, each compared with a default-constructed
    // TrapStatus.
    for (int n = rt::trap::timer; n <= rt::trap::last_key; ++n) statuses.push_back(rt::trap_status(n));
    // With no definition in this program the armed key 15 matches nothing, so Esc must land in the
    // buffer. A definition kept from the first program would trap it.
    rt::key_trap_on(15);  // no definition is left over
    next.strike(esc);
    STEP buffered = rt::machine().keyboard().key_available();
  });
  EXPECT_EQ(statuses, std::vector<TrapStatus>(32));
  EXPECT_TRUE(buffered);
  EXPECT_TRUE(runs.empty());
}

}  // namespace
