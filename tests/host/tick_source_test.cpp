// The tick source and the event traps on the host machine, in real time:
// the deadlines of the tick thread, its start and stop, a one-second timer
// trap counted over five seconds, and a trapped Esc that ends a program at
// once. No front end is attached; keys come from a thread of the test, as
// they would from a front end's input thread.
#include "runtime/host/tick_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/platform/keymap.h"
#include "runtime/traps.h"
#include "runtime/virtual/virtual_dos.h"
#include "runtime/wait.h"
#include "tests/support/program_fixture.h"

namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

TEST(TimeOfTick, IsExactForAnyTickNumber) {
  // One tick is 16384 / 298295 s = 54925493.2 ns.
  EXPECT_EQ(host::time_of_tick(0), nanoseconds(0));
  EXPECT_EQ(host::time_of_tick(1), nanoseconds(54925493));
  EXPECT_EQ(host::time_of_tick(18), nanoseconds(988658877));
  EXPECT_EQ(host::time_of_tick(298295), std::chrono::seconds(16384));
  // A year of ticks: 574 million, far past where n * 65536e9 overflows.
  const uint64_t year = 574'156'000;
  const long double exact_ns = static_cast<long double>(year) * 16384e9L / 298295;
  EXPECT_NEAR(static_cast<long double>(host::time_of_tick(year).count()), exact_ns, 1.0L);
}

TEST(TicksSinceMidnight, FollowTheClockTickByTickNotSecondBySecond) {
  // 120 ms is more than two tick periods, so two readings that far apart
  // always differ by two or more, whatever second they fall in.
  const uint32_t before = host::ticks_since_midnight();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const uint32_t after = host::ticks_since_midnight();
  EXPECT_GE((after + pc::ticks_per_day - before) % pc::ticks_per_day, 2u);
}

TEST(TickSource, TicksUntilStoppedAndCanStartAgain) {
  pc::Clock clock;
  std::atomic<int> after_ticks{0};
  host::TickSource source(clock, [&] { ++after_ticks; });
  source.start();
  source.start();  // still one thread
  EXPECT_TRUE(source.running());
  while (clock.ticks() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto stop_asked = steady_clock::now();
  source.stop();
  const auto stop_took = steady_clock::now() - stop_asked;
  EXPECT_FALSE(source.running());
  const uint32_t at_stop = clock.ticks();
  EXPECT_EQ(after_ticks.load(), static_cast<int>(at_stop));
  // Stopping wakes the thread instead of waiting out its tick.
  EXPECT_LT(stop_took, std::chrono::milliseconds(40));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(clock.ticks(), at_stop);
  source.start();
  while (clock.ticks() == at_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  source.stop();
}

// Runs `body` as a program on a host machine with no display, with
// `beside` on a thread of its own meanwhile (an interrupt source).
int run_on_host(std::function<void()> body, std::function<void(host::HostMachine&)> beside = nullptr) {
  host::HostMachine machine(std::make_unique<virt::VirtualDos>(), host::make_host_speaker());
  test_support::current_body() = std::move(body);
  rt::Program program;
  program.name = "host traps test";
  program.body = [] { test_support::current_body()(); };
  std::thread source;
  if (beside) source = std::thread([&] { beside(machine); });
  const int status = rt::run_program(machine, program);
  if (source.joinable()) source.join();
  test_support::current_body() = nullptr;
  return status;
}

std::atomic<int> timer_runs{0};
void count_timer() { ++timer_runs; }

TEST(HostTimerTrap, AOneSecondTimerRunsFiveTimesInFiveSeconds) {
  timer_runs = 0;
  run_on_host([] {
    rt::set_timer_handler(1, count_timer);
    rt::timer_trap_on();
    const auto end = steady_clock::now() + std::chrono::seconds(5);
    while (steady_clock::now() < end) {
      STEP rt::wait_seconds(0.05);
    }
  });
  // Due every 18 ticks (0.989 s): 5 in 5 s, give or take one.
  EXPECT_GE(timer_runs.load(), 4);
  EXPECT_LE(timer_runs.load(), 6);
}

TEST(HostTimerTrap, ATrappedEscEndsTheProgramAtOnce) {
  std::atomic<bool> armed{false}, went_on{false};
  bool buffered = true;
  const auto start = steady_clock::now();
  const int status = run_on_host(
      [&] {
        rt::define_trap_key(15, std::string("\x00\x01", 2));
        rt::set_key_handler(15, rt::end_program);
        rt::key_trap_on(15);
        rt::set_timer_handler(1, count_timer);
        rt::timer_trap_on();
        armed = true;
        rt::wait_seconds(10);
        went_on = true;
      },
      [&](host::HostMachine& machine) {
        while (!armed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        machine.keyboard().deliver(pc::key_for_character(27));
        machine.signal_interrupt();
        buffered = machine.keyboard().key_available();
      });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(went_on.load());
  EXPECT_FALSE(buffered);
  // The pause of 10 s ends within a tick of the key.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
