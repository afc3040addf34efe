// The sound engine end to end through SDL: with SDL's disk audio driver the
// samples the device would play land in a file, which is read back; with
// no device the notes keep their time and nothing is printed.
#include "runtime/host/sound/sound_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "runtime/platform/clock.h"
#include "tests/support/sound_samples.h"

namespace {

using host::sound::Output;
using host::sound::SoundEngine;
using test_support::frequency_hz;
using test_support::sound_runs;
using Clock = std::chrono::steady_clock;

constexpr double rate = host::sound::sample_rate_hz;
double samples_in(double n_32nds) { return n_32nds / 32 / static_cast<double>(pc::ticks_per_second) * rate; }
std::chrono::duration<double> time_of(double n_32nds) {
  return std::chrono::duration<double>(n_32nds / 32 / static_cast<double>(pc::ticks_per_second));
}

// Sets environment variables for the life of the object.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, std::string>> variables) {
    for (const auto& [name, value] : variables) {
      names_.push_back(name);
      setenv(name, value.c_str(), 1);
    }
  }
  ~Environment() {
    for (const char* name : names_) unsetenv(name);
  }

 private:
  std::vector<const char*> names_;
};

TEST(SoundEngine, PlaysTheNotesOnTheDeviceBackToBackThenFallsSilent) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("sound-engine-" + std::to_string(getpid()) + ".raw")).string();
  {
    Environment environment{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}};
    SoundEngine engine(Output::device);
    engine.play({1193, 32});
    engine.play({597, 16});
    EXPECT_EQ(engine.pending_notes(), 2);
    engine.drain();
    EXPECT_EQ(engine.pending_notes(), 0);
  }
  const std::vector<int16_t> samples = test_support::raw_samples(file);
  std::filesystem::remove(file);
  const auto runs = sound_runs(samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(runs[0].length()), samples_in(48) + 24, 30);
  const size_t boundary = runs[0].begin + static_cast<size_t>(samples_in(32));
  EXPECT_NEAR(frequency_hz(samples, runs[0].begin, boundary - 24, rate), 1000.15, 2);
  EXPECT_NEAR(frequency_hz(samples, boundary + 24, runs[0].end - 48, rate), 1998.6, 4);
  // The device closed only after some silence had followed the notes.
  EXPECT_GT(samples.size(), runs[0].end + 512);
}

TEST(SoundEngine, WithoutADeviceTheNotesKeepTheirTimeAndNothingIsPrinted) {
  struct Case {
    const char* what;
    Output output;
    std::vector<std::pair<const char*, std::string>> variables;
  };
  const Case cases[] = {
      // ALSA with a card that does not exist reports on stderr at length.
      {"no card", Output::device, {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CARD", "NoSuchCard"}}},
      {"no driver", Output::device, {{"SDL_AUDIODRIVER", "no-such-driver"}}},
      {"silence asked for", Output::silent, {}},
  };
  for (const Case& c : cases) {
    for (const auto& [name, value] : c.variables) setenv(name, value.c_str(), 1);
    testing::internal::CaptureStderr();
    Clock::duration drained;
    {
      SoundEngine engine(c.output);
      const Clock::time_point start = Clock::now();
      engine.play({1193, 32});
      engine.play({1193, 16});
      EXPECT_EQ(engine.pending_notes(), 2) << c.what;
      engine.drain();
      drained = Clock::now() - start;
      EXPECT_EQ(engine.pending_notes(), 0) << c.what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    for (const auto& [name, value] : c.variables) unsetenv(name);
    EXPECT_GE(drained, time_of(48)) << c.what;
  }
}

TEST(SoundEngine, PendingNotesEndOneAfterAnotherInSilence) {
  SoundEngine engine(Output::silent);
  engine.play({1193, 2});
  engine.play({1193, 2});
  engine.play({1193, 2});
  const Clock::time_point start = Clock::now();
  EXPECT_LE(engine.pending_notes(), 3);
  std::this_thread::sleep_until(start + time_of(12));
  EXPECT_EQ(engine.pending_notes(), 0);
}

}  // namespace
