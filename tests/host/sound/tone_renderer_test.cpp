// The square waves of the sound engine, rendered without a device: each
// note at 1193182 / divisor Hz for its length, notes back to back with no
// gap and no drift, silence for the inaudible divisors, and a fade that
// starts and ends the sound without a click.
#include "runtime/host/sound/tone_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/platform/clock.h"
#include "tests/support/sound_samples.h"

namespace {

using host::sound::ToneRenderer;
using test_support::frequency_hz;
using test_support::sound_runs;

constexpr int rate = 48000;
// Samples in n/32 tick.
double samples_in(double n_32nds) { return n_32nds / 32 / static_cast<double>(pc::ticks_per_second) * rate; }

// Renders `notes` and `extra` seconds more, in buffers of 512 samples.
std::vector<int16_t> render(const std::vector<pc::Note>& notes, double extra_seconds = 0.05) {
  ToneRenderer renderer(rate);
  double total = 0;
  for (const pc::Note& note : notes) {
    renderer.queue(note);
    total += samples_in(note.length_32nd_ticks);
  }
  std::vector<int16_t> samples(static_cast<size_t>(total + extra_seconds * rate + 512) / 512 * 512);
  for (size_t at = 0; at < samples.size(); at += 512) renderer.render(std::span(samples).subspan(at, 512));
  EXPECT_TRUE(renderer.silent());
  EXPECT_EQ(renderer.pending_notes(), 0);
  return samples;
}

TEST(ToneRenderer, EachNoteSoundsAtItsFrequencyForItsLength) {
  struct Case {
    uint16_t divisor;
    uint32_t length;
  };
  const Case cases[] = {{1193, 32}, {1193, 16}, {2711, 64}, {32248, 96}, {136, 8}};
  for (const Case& c : cases) {
    const std::vector<int16_t> samples = render({{c.divisor, c.length}});
    const auto runs = sound_runs(samples);
    ASSERT_EQ(runs.size(), 1u) << c.divisor;
    EXPECT_LE(runs[0].begin, 8u) << c.divisor << ": the fade in passes the threshold within 8 samples";
    // Its length, plus at most the millisecond of the fade out.
    EXPECT_NEAR(static_cast<double>(runs[0].length()), samples_in(c.length) + 24, 30) << c.divisor;
    const double expected_hz = pc::pit_frequency_hz / c.divisor;
    EXPECT_NEAR(frequency_hz(samples, runs[0].begin, runs[0].end, rate), expected_hz, expected_hz * 0.002) << c.divisor;
  }
}

TEST(ToneRenderer, NotesFollowWithoutAGapAndWithoutDrift) {
  // 1000 Hz for a tick, 2000 Hz for half a tick: one run of sound, the
  // change of frequency where the first note ends.
  const std::vector<int16_t> two = render({{1193, 32}, {597, 16}});
  const auto runs = sound_runs(two);
  ASSERT_EQ(runs.size(), 1u);
  const auto boundary = static_cast<size_t>(samples_in(32));
  EXPECT_NEAR(frequency_hz(two, 0, boundary - 24, rate), 1000.15, 2);
  EXPECT_NEAR(frequency_hz(two, boundary + 24, runs[0].end - 48, rate), 1998.6, 4);
  // 320 notes of 1/32 tick each last exactly 10 ticks between them.
  const std::vector<pc::Note> many(320, pc::Note{1193, 1});
  const auto many_runs = sound_runs(render(many));
  ASSERT_EQ(many_runs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(many_runs[0].length()), samples_in(320) + 24, 30);
}

TEST(ToneRenderer, NotesAboveHalfTheSampleRateAreSilentButKeepTheirTime) {
  // The inaudible divisor 36 (33 kHz) between two audible notes: a gap of
  // its length, faded, never a tone of an alias frequency.
  const std::vector<int16_t> samples = render({{1193, 16}, {36, 64}, {1193, 16}});
  const auto runs = sound_runs(samples);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(static_cast<double>(runs[1].begin), samples_in(16 + 64), 8);
}

TEST(ToneRenderer, SoundFadesInAndOutWithoutAClick) {
  const std::vector<int16_t> samples = render({{1193, 32}});
  // The peaks of 12-sample windows rise over the first millisecond and fall
  // over the millisecond after the note; then there is silence.
  auto peak = [&](size_t from) {
    int highest = 0;
    for (size_t i = from; i < from + 12; ++i) highest = std::max(highest, std::abs(int{samples[i]}));
    return highest;
  };
  const auto end = static_cast<size_t>(samples_in(32));
  for (size_t w = 0; w < 3; ++w) EXPECT_LT(peak(12 * w), peak(12 * (w + 1))) << "fade in, window " << w;
  EXPECT_LT(peak(0), 8192 / 3);
  for (size_t w = 0; w < 3; ++w) EXPECT_GT(peak(end + 12 * w), peak(end + 12 * (w + 1))) << "fade out, window " << w;
  EXPECT_LT(peak(end + 36), 8192 / 3);
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(end) + 60, samples.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
