// A speaker that keeps time without sound: each note ends at a deadline
// that follows the previous note's, and drain() sleeps until the last one.
#include "runtime/host/host_speaker.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/platform/clock.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

class TimedSpeaker : public pc::Speaker {
 public:
  void play(const pc::Note& note) override {
    std::lock_guard guard(lock_);
    const auto now = Clock::now();
    while (!ends_.empty() && ends_.front() <= now) ends_.pop_front();
    const auto start = ends_.empty() ? now : std::max(now, ends_.back());
    const auto length = std::chrono::duration<double>(note.length_32nd_ticks / 32.0 / static_cast<double>(pc::ticks_per_second));
    ends_.push_back(start + std::chrono::duration_cast<Clock::duration>(length));
  }

  int pending_notes() const override {
    std::lock_guard guard(lock_);
    const auto now = Clock::now();
    return static_cast<int>(std::count_if(ends_.begin(), ends_.end(), [&](auto end) { return end > now; }));
  }

  void drain() override {
    Clock::time_point last;
    {
      std::lock_guard guard(lock_);
      if (ends_.empty()) return;
      last = ends_.back();
      ends_.clear();
    }
    std::this_thread::sleep_until(last);
  }

 private:
  mutable std::mutex lock_;
  std::deque<Clock::time_point> ends_;
};

}  // namespace

std::unique_ptr<pc::Speaker> make_host_speaker() { return std::make_unique<TimedSpeaker>(); }

}  // namespace host
