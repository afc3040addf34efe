// What the statement boundary costs when nothing is pending: poll_events,
// and the statement marker (STEP) that records the location and polls.
// Each is timed in a loop against the same loop without it, alternating in
// the same run. The loops keep their counter through
// benchmark::DoNotOptimize (a compiler barrier that also clobbers memory),
// so the empty loop is a real loop of steps and the poll is a real load of
// the attention byte in every pass. The figure is the ratio of the two.
// The marker is also timed against a loop that records the location alone
// (AT), which shows what its poll adds to the store it must make anyway.
// At well under a nanosecond a pass, the figures move with code layout, so
// each loop is one out-of-line copy starting on a 64-byte boundary.
#include <benchmark/benchmark.h>

#include <chrono>

#include "runtime/statement.h"
#include "runtime/traps.h"

namespace {

// Passes per timed loop: long enough that reading the clock does not count.
constexpr int loop_length = 1 << 16;

using Clock = std::chrono::steady_clock;

template <class Loop>
double seconds_for(Loop loop) {
  const auto start = Clock::now();
  loop();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[gnu::noinline, gnu::aligned(64)]] void empty_loop() {
  for (int i = 0; i < loop_length; ++i) benchmark::DoNotOptimize(i);
}

[[gnu::noinline, gnu::aligned(64)]] void poll_loop() {
  for (int i = 0; i < loop_length; ++i) {
    benchmark::DoNotOptimize(i);
    rt::poll_events();
  }
}

[[gnu::noinline, gnu::aligned(64)]] void marker_loop() {
  for (int i = 0; i < loop_length; ++i) {
    STEP benchmark::DoNotOptimize(i);
  }
}

[[gnu::noinline, gnu::aligned(64)]] void location_loop() {
  for (int i = 0; i < loop_length; ++i) {
    AT benchmark::DoNotOptimize(i);
  }
}

// Times `loop` against `baseline`, alternating; reports the ratio and the
// cost of a pass of each.
template <void (*baseline)(), void (*loop)()>
void against(benchmark::State& state) {
  if (rt::attention.load() != 0) state.SkipWithError("the attention byte is not clear");
  double baseline_seconds = 0, loop_seconds = 0;
  for (auto _ : state) {
    baseline_seconds += seconds_for(baseline);
    const double seconds = seconds_for(loop);
    loop_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double passes = static_cast<double>(state.iterations()) * loop_length;
  state.counters["baseline_ns"] = 1e9 * baseline_seconds / passes;
  state.counters["with_ns"] = 1e9 * loop_seconds / passes;
  state.counters["ratio"] = loop_seconds / baseline_seconds;
}

void PollEventsVsEmptyLoop(benchmark::State& state) { against<empty_loop, poll_loop>(state); }
BENCHMARK(PollEventsVsEmptyLoop)->UseManualTime()->MinTime(0.5);

void StatementMarkerVsEmptyLoop(benchmark::State& state) { against<empty_loop, marker_loop>(state); }
BENCHMARK(StatementMarkerVsEmptyLoop)->UseManualTime()->MinTime(0.5);

void StatementMarkerVsLocationMarker(benchmark::State& state) { against<location_loop, marker_loop>(state); }
BENCHMARK(StatementMarkerVsLocationMarker)->UseManualTime()->MinTime(0.5);

}  // namespace
