// The PC that the run-time services run on: its adapter, keyboard, timer
// tick, speaker and DOS, and the one way a program waits (halt until the
// next interrupt). The virtual machine realises it deterministically for
// tests; the host machine realises it on Linux.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/clock.h"
#include "runtime/platform/dos.h"
#include "runtime/platform/keyboard.h"
#include "runtime/platform/speaker.h"
#include "runtime/platform/video.h"

namespace pc {

class Machine {
 public:
  virtual ~Machine() = default;

  Video& video() { return video_; }
  const Video& video() const { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  Clock& clock() { return clock_; }
  virtual Dos& dos() = 0;
  virtual Speaker& speaker() = 0;

  // The value of an environment variable, if set.
  virtual std::optional<std::string> environment(std::string_view name) const = 0;

  // Waits, with the picture brought up to date, until `ready()` holds;
  // `ready` is re-tested after every interrupt (key event or tick). When it
  // holds at once there is no wait: a key typed ahead costs neither a frame
  // nor a look at the machine's lock.
  template <class Ready>
  void wait_until(Ready&& ready) {
    if (ready()) return;
    video_.present(Display::Urgency::waiting);
    for (;;) {
      const uint64_t seen = interrupts_seen();
      if (ready()) return;
      halt(seen);
    }
  }

  // Starts the timer tick source if it is not running (first need).
  virtual void start_tick_source() = 0;
  // Stops the timer tick source (an end step).
  virtual void stop_tick_source() = 0;

  // Called from a statement marker when the machine has asked to see
  // statements (the virtual machine's scripted events); see statement.h.
  virtual void attend_statement() {}

 protected:
  // A count that grows with every interrupt the machine has delivered.
  virtual uint64_t interrupts_seen() const = 0;
  // Waits until an interrupt after `seen` has been delivered (HLT).
  virtual void halt(uint64_t seen) = 0;

 private:
  Video video_;
  Keyboard keyboard_;
  Clock clock_;
};

}  // namespace pc
