// The event traps under real concurrency: a tick thread and a key thread
// record events while the program's thread polls and runs handlers, some
// of them nested. Events are held, not counted, so the sources wait for
// each event's handler to start before they send the next one; from then
// on the trap's own handler may still run, and a further event must be
// held and run exactly once more. So every event runs its handler exactly
// once: a lost event stalls its source, a doubled one shows in the counts.
// Meanwhile the program checks, under the traps' lock, that the summary
// bits agree with the traps that are pending and on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "runtime/platform/keymap.h"
#include "runtime/statement.h"
#include "runtime/traps.h"
#include "tests/support/program_fixture.h"

namespace {

using std::chrono::steady_clock;

constexpr int tick_events = 100000;
constexpr int key_rounds = 20000;  // each round: Esc, F1 and a letter

std::atomic<int> timer_runs{0}, escape_runs{0}, f1_runs{0};
std::atomic<bool> nested_seen{false};
// Checked in the main loop and inside the handlers, where the own trap is
// running: its held events must not show in the summary bits.
int disagreements = 0;

void check_summary_flag() {
  if (!rt::summary_flag_agrees()) ++disagreements;
}

// Handlers poll inside, so other traps' handlers nest in them.
void on_timer() {
  ++timer_runs;
  for (int i = 0; i < 3; ++i) rt::poll_events();
  check_summary_flag();
}
void on_escape() {
  ++escape_runs;
  if (rt::trap_status(rt::trap::timer).state == rt::TrapState::running) nested_seen = true;
  rt::poll_events();
  check_summary_flag();
}
void on_f1() {
  ++f1_runs;
  check_summary_flag();
}

// Waits until `runs` reaches `target`; false when it does not within a
// generous time (the event was lost).
bool await_run(const std::atomic<int>& runs, int target) {
  const auto give_up = steady_clock::now() + std::chrono::seconds(20);
  while (runs.load() < target) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

void deliver_press_and_release(pc::Keyboard& keyboard, const pc::KeyEvent& key) {
  keyboard.deliver(key);
  keyboard.deliver(pc::release_of(key));
}

TEST(TrapsStress, NoEventIsLostOrDoubledAndTheSummaryFlagAgrees) {
  timer_runs = escape_runs = f1_runs = 0;
  nested_seen = false;
  virt::VirtualMachine vm;
  std::atomic<bool> armed{false}, tick_event_lost{false}, key_event_lost{false};
  std::atomic<int> sources_running{2};
  int letters_taken = 0, letters_delivered = 0;
  disagreements = 0;
  uint8_t summary_at_end = 0xFF;

  std::thread ticks([&] {
    while (!armed) std::this_thread::yield();
    for (int i = 1; i <= tick_events && !tick_event_lost; ++i) {
      vm.clock().tick();
      if (!await_run(timer_runs, i)) tick_event_lost = true;
    }
    --sources_running;
  });
  std::thread keys([&] {
    while (!armed) std::this_thread::yield();
    pc::Keyboard& keyboard = vm.keyboard();
    for (int i = 1; i <= key_rounds && !key_event_lost; ++i) {
      deliver_press_and_release(keyboard, pc::key_for_character(27));
      if (!await_run(escape_runs, i)) key_event_lost = true;
      deliver_press_and_release(keyboard, pc::key_without_character(pc::scan::f1, pc::shift::caps_lock));
      if (!await_run(f1_runs, i)) key_event_lost = true;
      // A key no trap wants goes to the BIOS buffer, which the program empties.
      while (keyboard.key_available()) std::this_thread::yield();
      deliver_press_and_release(keyboard, pc::key_for_character('a'));
      ++letters_delivered;
    }
    --sources_running;
  });

  const int status = test_support::run_on(vm, [&] {
    rt::set_timer_handler(1 / pc::ticks_per_second, on_timer);  // one tick
    rt::timer_trap_on();
    rt::define_trap_key(15, std::string("\x00\x01", 2));
    rt::set_key_handler(15, on_escape);
    rt::key_trap_on(15);
    rt::set_key_handler(1, on_f1);
    rt::key_trap_on(1);
    armed = true;
    auto settle = [&] {
      STEP check_summary_flag();
      STEP while (rt::machine().keyboard().take_key()) ++letters_taken;
    };
    while (sources_running > 0) settle();
    for (int i = 0; i < 100; ++i) settle();
    summary_at_end = rt::attention.load() & rt::attention_bit::event_summary;
  });
  ticks.join();
  keys.join();

  EXPECT_EQ(status, 0);
  EXPECT_FALSE(tick_event_lost.load());
  EXPECT_FALSE(key_event_lost.load());
  EXPECT_EQ(timer_runs.load(), tick_events);
  EXPECT_EQ(escape_runs.load(), key_rounds);
  EXPECT_EQ(f1_runs.load(), key_rounds);
  EXPECT_EQ(letters_taken, letters_delivered);
  EXPECT_EQ(disagreements, 0);
  EXPECT_EQ(summary_at_end, 0);
  EXPECT_TRUE(nested_seen.load());
}

}  // namespace
