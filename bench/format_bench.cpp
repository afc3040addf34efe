// Cost of the number formats per call, as a ratio against the C library
// formatting the same values in the same run: plain_rendering (what
// print_number and write_number cost, per candidate shown or written)
// against snprintf("%.15Lg"), and format_masked of a 12-position field
// against snprintf("%12.0Lf"). Both sides are timed in alternating rounds
// over the same values; the best round of each side gives the ratio, so
// noise on a busy machine inflates neither side alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/format.h"

namespace {

using rt::float80;

// Values per round and rounds per side.
constexpr int values_per_round = 4096;
constexpr int rounds = 15;

// Integers spread over the magnitudes the programs print: candidates below
// the square of the largest int32, primes and counters of every size.
std::vector<float80> sample_values(float80 upper_bound) {
  std::mt19937_64 generator(20240611);
  std::uniform_real_distribution<double> magnitude(0, std::log10(static_cast<double>(upper_bound)));
  std::vector<float80> values(values_per_round);
  for (float80& value : values) value = std::round(std::pow(10.0L, static_cast<float80>(magnitude(generator))));
  return values;
}

// Nanoseconds per call of the best round of each formatter, timed alternately.
template <class Subject, class Baseline>
std::pair<double, double> best_ns_per_call(const std::vector<float80>& values, Subject subject, Baseline baseline) {
  using clock = std::chrono::steady_clock;
  auto time_round = [&values](auto format) {
    const auto start = clock::now();
    for (float80 value : values) format(value);
    return std::chrono::duration<double, std::nano>(clock::now() - start).count() / values.size();
  };
  double best_subject = 1e300, best_baseline = 1e300;
  for (int round = 0; round < rounds; ++round) {
    best_subject = std::min(best_subject, time_round(subject));
    best_baseline = std::min(best_baseline, time_round(baseline));
  }
  return {best_subject, best_baseline};
}

// Records the two figures and their ratio as counters of `state`.
void report(benchmark::State& state, std::pair<double, double> subject_and_baseline) {
  const auto [subject, baseline] = subject_and_baseline;
  state.counters["ns_per_call"] = subject;
  state.counters["snprintf_ns"] = baseline;
  state.counters["ratio_vs_snprintf"] = subject / baseline;
}

void plain_rendering_vs_snprintf(benchmark::State& state) {
  const std::vector<float80> values = sample_values(4.6e18L);
  auto plain = [](float80 value) { benchmark::DoNotOptimize(rt::plain_rendering(value, rt::DigitBudget::long_integer)); };
  auto library = [](float80 value) {
    char text[48];
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.15Lg", value));
    benchmark::ClobberMemory();
  };
  size_t index = 0;
  for (auto _ : state) plain(values[index++ % values.size()]);
  report(state, best_ns_per_call(values, plain, library));
}
BENCHMARK(plain_rendering_vs_snprintf);

void format_masked_vs_snprintf(benchmark::State& state) {
  const std::vector<float80> values = sample_values(2147483647.0L);
  rt::set_mask("############");
  auto masked = [](float80 value) { benchmark::DoNotOptimize(rt::format_masked(value)); };
  auto library = [](float80 value) {
    char text[48];
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%12.0Lf", value));
    benchmark::ClobberMemory();
  };
  size_t index = 0;
  for (auto _ : state) masked(values[index++ % values.size()]);
  report(state, best_ns_per_call(values, masked, library));
}
BENCHMARK(format_masked_vs_snprintf);

}  // namespace
