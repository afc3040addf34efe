// The BIOS timer tick: the 32-bit tick count at 0040:006C, advanced by the
// timer interrupt 18.2 times a second, and the user timer tick
// chain (interrupt 1Ch) that runs on every tick.
//
// A tick source (a thread on the host, the test script on the virtual
// machine) calls `tick`; hooks run on the source's thread, so they may only
// touch state that is atomic or locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pc {

// Input clock of the programmable interval timer, in Hz.
constexpr double pit_frequency_hz = 1193182.0;
// Ticks per second of the BIOS count, as the run-time counts them:
// 18.20648193359375 = 1193180 / 65536 (the timer's input clock rounded).
constexpr long double ticks_per_second = 18.20648193359375L;
// The BIOS count wraps to 0 at midnight, after 1800B0h ticks.
constexpr uint32_t ticks_per_day = 0x1800B0;

class Clock {
 public:
  // A hook of the user timer tick chain.
  using TickHook = void (*)();

  // The BIOS tick count.
  uint32_t ticks() const { return ticks_.load(std::memory_order_acquire); }
  // Sets the count (at start, from the time of day).
  void set_ticks(uint32_t ticks) { ticks_.store(ticks % ticks_per_day, std::memory_order_release); }

  // Interrupt side: one timer tick; advances the count, then runs the user
  // tick chain, newest hook first.
  void tick();

  // Adds a hook to the user tick chain (at most once each).
  void add_hook(TickHook hook);
  // Removes a hook from the chain.
  void remove_hook(TickHook hook);

 private:
  std::atomic<uint32_t> ticks_{0};
  std::mutex hooks_lock_;
  std::vector<TickHook> hooks_;
};

}  // namespace pc
