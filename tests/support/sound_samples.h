// Reading tones back from 16-bit samples: where the sound is (runs of
// samples above a threshold, with short dips inside a wave bridged) and the
// frequency of a stretch, from its rising zero crossings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// A stretch of sound: samples [begin, end).
struct SoundRun {
  size_t begin = 0;
  size_t end = 0;
  size_t length() const { return end - begin; }
};

// The stretches where |sample| exceeds `threshold`; quieter stretches
// shorter than `bridge` samples (a wave's own zero crossings) do not end one.
inline std::vector<SoundRun> sound_runs(const std::vector<int16_t>& samples, int threshold = 1000,
                                        size_t bridge = 48) {
  std::vector<SoundRun> runs;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) <= threshold) continue;
    if (!runs.empty() && i - runs.back().end < bridge)
      runs.back().end = i + 1;
    else
      runs.push_back({i, i + 1});
  }
  return runs;
}

// The frequency of samples [begin, end) at `rate_hz`: whole periods between
// the first and the last rising zero crossing.
inline double frequency_hz(const std::vector<int16_t>& samples, size_t begin, size_t end, double rate_hz) {
  std::vector<double> rising;
  for (size_t i = begin + 1; i < end; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0)
      rising.push_back(static_cast<double>(i - 1) + samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]));
  if (rising.size() < 2) return 0;
  return static_cast<double>(rising.size() - 1) / ((rising.back() - rising.front()) / rate_hz);
}

// The 16-bit little-endian samples of a raw file.
inline std::vector<int16_t> raw_samples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return samples;
}

}  // namespace test_support
