// A speaker that records the notes it is given, with the tick count at
// which each was queued, and plays them instantly.
#pragma once

#include <vector>

#include "runtime/platform/clock.h"
#include "runtime/platform/speaker.h"

namespace virt {

class VirtualSpeaker : public pc::Speaker {
 public:
  struct PlayedNote {
    pc::Note note;
    uint32_t queued_at_tick;
  };

  explicit VirtualSpeaker(const pc::Clock& clock) : clock_(clock) {}

  void play(const pc::Note& note) override { played_.push_back({note, clock_.ticks()}); }
  int pending_notes() const override { return 0; }
  void drain() override { ++drains_; }

  // Every note played, in order.
  const std::vector<PlayedNote>& played() const { return played_; }
  // How often the speaker was drained (the tone player's end step).
  int drains() const { return drains_; }

 private:
  const pc::Clock& clock_;
  std::vector<PlayedNote> played_;
  int drains_ = 0;
};

}  // namespace virt
