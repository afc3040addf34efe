/*
 * Keeps a queue of end times, oldest first, dropping expired ones whenever a note is added or
 * counted.
 */
#include "runtime/host/sound/timed_notes.h"

#include <algorithm>

#include "runtime/platform/clock.h"

namespace host::sound {

std::chrono::nanoseconds note_duration(const pc::Note& note) {
  // 32.0L keeps the division in floating point: a length of 16 is half a tick.
  const long double seconds = note.length_32nd_ticks / 32.0L / pc::ticks_per_second;
  return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9L));
}

void TimedNotes::play(const pc::Note& note) {
  const Clock::time_point now = Clock::now();
  pending_notes();
  const Clock::time_point start = ends_.empty() ? now : std::max(now, ends_.back());
  // With 300 ms still queued, a 200 ms note ends 500 ms from now.
  ends_.push_back(start + std::chrono::duration_cast<Clock::duration>(note_duration(note)));
}

int TimedNotes::pending_notes() {
  const Clock::time_point now = Clock::now();
  while (!ends_.empty() && ends_.front() <= now) ends_.pop_front();
  return static_cast<int>(ends_.size());
}

TimedNotes::Clock::time_point TimedNotes::take_end() {
  const Clock::time_point end = ends_.empty() ? Clock::now() : ends_.back();
  // A note played after this starts at once, even before `end`.
  ends_.clear();
  return end;
}

}  // namespace host::sound
