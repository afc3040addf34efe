// The square wave is band-limited with a polynomial step at each edge
// (PolyBLEP), so high notes do not alias into tones that the speaker never
// made. A note above half the sample rate (the PC's inaudible divisors)
// renders as silence.
#include "runtime/host/sound/tone_renderer.h"

#include <algorithm>
#include <cmath>

#include "runtime/platform/clock.h"

namespace host::sound {

namespace {

// A quarter of full scale: clearly audible, never harsh.
constexpr double amplitude = 0.25 * 32767;
// Fades take a millisecond.
constexpr double fade_seconds = 0.001;
// Divisor 0 is the timer's largest count, 65536.
constexpr double divisor_zero_count = 65536;

// The correction of a unit step at phase 0 for a wave that advances `step`
// per sample, near the edge (within one sample), else 0.
double step_correction(double phase, double step) {
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1;
  }
  if (phase > 1 - step) {
    const double t = (phase - 1) / step;
    return t * t + t + t + 1;
  }
  return 0;
}

}  // namespace

ToneRenderer::ToneRenderer(int sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz), gain_step_(amplitude / (fade_seconds * sample_rate_hz)) {}

void ToneRenderer::queue(const pc::Note& note) { notes_.push_back(note); }

void ToneRenderer::clear() {
  notes_.clear();
  front_started_ = false;
  timeline_32nds_ = timeline_samples_ = 0;
  gain_ = phase_ = 0;
}

std::deque<pc::Note> ToneRenderer::take_notes() {
  std::deque<pc::Note> notes = std::move(notes_);
  clear();
  return notes;
}

void ToneRenderer::advance() {
  while (!notes_.empty()) {
    const pc::Note& note = notes_.front();
    if (!front_started_) {
      front_started_ = true;
      const double ticks = static_cast<double>(timeline_32nds_ + note.length_32nd_ticks) / 32;
      front_end_sample_ = static_cast<uint64_t>(std::llround(ticks / static_cast<double>(pc::ticks_per_second) * sample_rate_hz_));
      const double count = note.divisor == 0 ? divisor_zero_count : note.divisor;
      const double step = pc::pit_frequency_hz / count / sample_rate_hz_;
      front_audible_ = step < 0.5;
      if (front_audible_) phase_step_ = step;
    }
    if (timeline_samples_ < front_end_sample_) return;
    timeline_32nds_ += note.length_32nd_ticks;
    notes_.pop_front();
    front_started_ = false;
  }
  timeline_32nds_ = timeline_samples_ = 0;
}

double ToneRenderer::next_sample() {
  advance();
  const bool sounding = !notes_.empty() && front_audible_;
  gain_ = sounding ? std::min(amplitude, gain_ + gain_step_) : std::max(0.0, gain_ - gain_step_);
  if (!notes_.empty()) ++timeline_samples_;
  if (gain_ == 0) {
    phase_ = 0;
    return 0;
  }
  double value = phase_ < 0.5 ? 1 : -1;
  value += step_correction(phase_, phase_step_);
  value -= step_correction(std::fmod(phase_ + 0.5, 1.0), phase_step_);
  phase_ += phase_step_;
  if (phase_ >= 1) phase_ -= 1;
  return gain_ * value;
}

void ToneRenderer::render(std::span<int16_t> samples) {
  for (int16_t& sample : samples) sample = static_cast<int16_t>(std::lround(next_sample()));
}

}  // namespace host::sound
