// Notes that keep their time without sound: each ends at a deadline that
// follows the previous note's, so a silent speaker reports pending notes
// and drains exactly as long as the tones would have lasted. Not
// thread-safe: the sound engine holds its lock around every call.
#pragma once

#include <chrono>
#include <deque>

#include "runtime/platform/speaker.h"

namespace host::sound {

class TimedNotes {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues a note that starts when the last one ends, or now.
  void play(const pc::Note& note);
  // Notes whose deadline has not passed.
  int pending_notes();
  // When the last note ends (now, when none is pending); forgets them all.
  Clock::time_point take_end();

 private:
  std::deque<Clock::time_point> ends_;
};

// How long a note lasts.
std::chrono::nanoseconds note_duration(const pc::Note& note);

}  // namespace host::sound
