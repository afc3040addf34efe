// The speaker's notes as samples: a square wave at 1193182 / divisor Hz for
// each note, 16-bit mono. Notes follow one another with the wave's phase
// carried over, so a change of note makes no click; the sound fades in and
// out over a millisecond where it starts from and falls back to silence.
// Not thread-safe: the sound engine holds its lock around every call.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "runtime/platform/speaker.h"

namespace host::sound {

class ToneRenderer {
 public:
  explicit ToneRenderer(int sample_rate_hz);

  // Queues a note behind those still to sound.
  void queue(const pc::Note& note);
  // Notes queued or sounding.
  int pending_notes() const { return static_cast<int>(notes_.size()); }
  // Whether the last samples rendered were silence with nothing to follow.
  bool silent() const { return notes_.empty() && gain_ == 0; }
  // Fills `samples` with what sounds next; notes that end are taken off the
  // queue. Costs a few operations per sample.
  void render(std::span<int16_t> samples);
  // Forgets every note and falls silent at once.
  void clear();
  // The notes not yet started, taken off the queue (the renderer falls silent).
  std::deque<pc::Note> take_notes();

 private:
  // Starts the front note, or takes off those that have ended.
  void advance();
  double next_sample();

  const double sample_rate_hz_;
  const double gain_step_;
  std::deque<pc::Note> notes_;
  // The notes sounding without a break since the last silence, as one
  // timeline: the 1/32 ticks of those that ended and the samples rendered,
  // so that rounding each note to whole samples never adds up to drift.
  uint64_t timeline_32nds_ = 0;
  uint64_t timeline_samples_ = 0;
  // The front note: whether it has started, whether it can be heard, and
  // the timeline sample it ends at.
  bool front_started_ = false;
  bool front_audible_ = false;
  uint64_t front_end_sample_ = 0;
  // The wave: its phase (0..1), its step per sample (that of the last
  // audible note, which an inaudible one fades out with), its gain.
  double phase_ = 0;
  double phase_step_ = 0;
  double gain_ = 0;
};

}  // namespace host::sound
