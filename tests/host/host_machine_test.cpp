// The host machine's halt: a program waiting for a key draws the screen a
// front end asks for, even when the interrupt that came with the request
// was counted before the program halted.
#include "runtime/host/host_machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/host/host_speaker.h"
#include "runtime/program.h"
#include "runtime/statement.h"
#include "runtime/virtual/virtual_dos.h"

namespace {

class CountingDisplay : public pc::Display {
 public:
  void mode_changed(const pc::Video&) override {}
  void before_scroll(const pc::Video&, int, int) override {}
  void present(const pc::Video&, Urgency) override { ++presents; }
  std::atomic<int> presents{0};
};

TEST(HostMachine, AWaitDrawsTheScreenAskedForWhoseInterruptWasAlreadyCounted) {
  host::HostMachine machine(std::make_unique<virt::VirtualDos>(), host::make_host_speaker());
  CountingDisplay display;
  machine.video().attach(&display);
  std::atomic<bool> done{false};
  std::atomic<bool> gave_up{false};
  // Wakes a wait that never ends by itself, so the fault fails the test instead of hanging it.
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    gave_up = true;
    machine.signal_interrupt();
  });
  // The body is a plain function: it reaches the test's state through these.
  static std::atomic<int>* presents;
  static std::atomic<bool>* given_up;
  static int tests;
  presents = &display.presents;
  given_up = &gave_up;
  tests = 0;
  rt::Program program;
  program.name = "halt test program";
  program.body = [] {
    const int drawn = presents->load();
    rt::machine().wait_until([drawn] {
      // The second test comes after the count is taken: the front end's
      // request lands as if its interrupt had come just before.
      if (++tests == 2) rt::attention.fetch_or(rt::attention_bit::display);
      return presents->load() >= drawn + 2 || given_up->load();
    });
  };
  rt::run_program(machine, program);
  done = true;
  watchdog.join();
  machine.stop_tick_source();
  machine.video().attach(nullptr);
  EXPECT_FALSE(gave_up) << "the wait went on with the screen undrawn";
}

}  // namespace
