// The PC speaker behind timer channel 2: notes of a timer divisor and a
// length in 1/32 clock tick, played one after another without a gap.
#pragma once

#include <cstdint>

namespace pc {

// One note: the channel-2 divisor of its frequency (1193182 / Hz) and its
// length in 1/32 of a clock tick.
struct Note {
  uint16_t divisor = 0;
  uint32_t length_32nd_ticks = 0;
  bool operator==(const Note&) const = default;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Queues a note behind those still playing; returns at once.
  virtual void play(const Note& note) = 0;
  // Number of notes queued or playing.
  virtual int pending_notes() const = 0;
  // Waits until every queued note has been played, then silences the speaker.
  virtual void drain() = 0;
};

}  // namespace pc
