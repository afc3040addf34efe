// The timer tick on the host: a thread that calls Clock::tick at the PC
// rate, 18.20648193359375 times a second, against absolute deadlines so
// that the rate does not drift with scheduling delays. It sleeps on a
// condition variable, so stopping it takes a moment, not a tick.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/platform/clock.h"

namespace host {

class TickSource {
 public:
  // `after_tick` runs on the tick thread after every tick (it wakes waits).
  TickSource(pc::Clock& clock, std::function<void()> after_tick);
  ~TickSource();

  // Starts the thread if it is not running; the first tick comes one tick
  // period later.
  void start();
  // Stops and joins the thread; no tick comes after it returns.
  void stop();
  // Whether the thread runs.
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  pc::Clock& clock_;
  std::function<void()> after_tick_;
  std::mutex lock_;
  std::condition_variable stop_signal_;
  bool stop_requested_ = false;  // guarded by lock_
  std::thread thread_;
};

// The time from a source's start to its tick number `n`: n tick periods,
// exact to the nanosecond for any n.
std::chrono::nanoseconds time_of_tick(uint64_t n);

// The BIOS tick count for the current local time of day.
uint32_t ticks_since_midnight();

}  // namespace host
