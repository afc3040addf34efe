// A speaker that records the notes it is given, with the tick count at
// which each was queued, and sounds them in virtual time: each note starts
// when it is queued or when the note before it ends, whichever is later,
// and lasts its length in 1/32 tick of the machine's clock.
#pragma once

#include <algorithm>
#include <cstdint>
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

  void play(const pc::Note& note) override {
    std::erase_if(ends_, [&](uint64_t end) { return end <= now(); });
    const uint64_t start = std::max(now(), sounding_until_);
    sounding_until_ = start + note.length_32nd_ticks;
    ends_.push_back(sounding_until_);
    played_.push_back({note, clock_.ticks()});
  }
  int pending_notes() const override {
    const uint64_t time = now();
    return static_cast<int>(std::count_if(ends_.begin(), ends_.end(), [&](uint64_t end) { return end > time; }));
  }
  // Time does not pass here: the notes count as played, and the drain is counted.
  void drain() override {
    ends_.clear();
    sounding_until_ = 0;
    ++drains_;
  }

  // Every note played, in order.
  const std::vector<PlayedNote>& played() const { return played_; }
  // How often the speaker was drained (the tone player's end step).
  int drains() const { return drains_; }

 private:
  // The clock in 1/32 tick.
  uint64_t now() const { return uint64_t{clock_.ticks()} * 32; }

  const pc::Clock& clock_;
  std::vector<PlayedNote> played_;
  std::vector<uint64_t> ends_;
  uint64_t sounding_until_ = 0;
  int drains_ = 0;
};

}  // namespace virt
