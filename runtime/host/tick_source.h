// The timer tick on the host: a thread that calls Clock::tick at the PC
// rate, 1193182 / 65536 times a second, against absolute deadlines so that
// the rate does not drift with scheduling delays.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "runtime/platform/clock.h"

namespace host {

class TickSource {
 public:
  // `after_tick` runs on the tick thread after every tick (it wakes waits).
  TickSource(pc::Clock& clock, std::function<void()> after_tick);
  ~TickSource();

  // Starts the thread if it is not running; sets the count to the time of
  // day first.
  void start();
  // Stops and joins the thread.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  pc::Clock& clock_;
  std::function<void()> after_tick_;
  std::atomic<bool> stop_requested_{false};
  std::thread thread_;
};

// The BIOS tick count for the current local time of day.
uint32_t ticks_since_midnight();

}  // namespace host
