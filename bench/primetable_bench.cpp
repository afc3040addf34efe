// The speed of primetable against libprimesieve in the same run: writing
// the table of every prime below the limit to a file in /tmp on every core
// and on one thread, and checking it, each against the single-thread
// baseline primesieve::generate_primes producing the same primes into
// memory. The limit is 2^31 (the full 420 MB table) unless
// PRIMETABLE_BENCH_LIMIT gives a smaller one for a quick run. Each
// iteration times them back to back, so the ratios compare runs on an
// equally warm machine; the bare primesieve::iterator, the fastest way the
// library hands out primes on one thread, is reported beside them as a
// stricter yardstick.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <primesieve.hpp>
#include <string>
#include <vector>

#include "tools/primetable/table_checker.h"
#include "tools/primetable/table_layout.h"
#include "tools/primetable/table_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The --below limit of the benchmark: PRIMETABLE_BENCH_LIMIT, or 2^31. Returns 0 when malformed.
uint64_t bench_limit() {
  const char* text = std::getenv("PRIMETABLE_BENCH_LIMIT");
  if (text == nullptr) return primetable::max_limit;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  const bool digits_only = *text >= '0' && *text <= '9' && *end == '\0';
  if (!digits_only || value < primetable::min_limit || value > primetable::max_limit) return 0;
  return value;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PrimetableAgainstPrimesieve(benchmark::State& state) {
  const uint64_t limit = bench_limit();
  if (limit == 0) {
    state.SkipWithError("PRIMETABLE_BENCH_LIMIT must be a whole number from 4 to 2147483648");
    return;
  }
  char directory[] = "/tmp/primetable-bench.XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    state.SkipWithError("cannot create a directory in /tmp");
    return;
  }
  const std::string path = std::string(directory) + "/PRIMES.DAT";

  double generate_s = 0, iterate_s = 0, write_s = 0, one_thread_s = 0, check_s = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    {
      std::vector<uint32_t> primes;
      primesieve::generate_primes(limit - 1, &primes);
      benchmark::DoNotOptimize(primes.data());
    }
    generate_s += seconds_since(start);

    start = Clock::now();
    uint64_t sum = 0;
    primesieve::iterator it(0, limit);
    for (uint64_t prime = it.next_prime(); prime < limit; prime = it.next_prime()) sum += prime;
    benchmark::DoNotOptimize(sum);
    iterate_s += seconds_since(start);

    start = Clock::now();
    primetable::write_table(path, {primetable::Bound::below, limit}, {}, {1});
    one_thread_s += seconds_since(start);
    unlink(path.c_str());

    start = Clock::now();
    const primetable::TableSummary table =
        primetable::write_table(path, {primetable::Bound::below, limit}, {});
    const double iteration_write_s = seconds_since(start);
    write_s += iteration_write_s;
    state.SetIterationTime(iteration_write_s);

    start = Clock::now();
    const primetable::CheckResult check = primetable::check_table(path, {});
    check_s += seconds_since(start);
    unlink(path.c_str());
    if (check.fault != primetable::Fault::none || check.count != table.count) {
      state.SkipWithError(("the written table fails its check: " + check.message).c_str());
      break;
    }
  }
  std::filesystem::remove_all(directory);

  state.counters["limit"] = static_cast<double>(limit);
  state.counters["write_ratio"] = write_s / generate_s;
  state.counters["one_thread_write_ratio"] = one_thread_s / generate_s;
  state.counters["all_cores_vs_one_thread"] = write_s / one_thread_s;
  state.counters["check_ratio"] = check_s / generate_s;
  state.counters["write_vs_iterator"] = write_s / iterate_s;
  state.counters["check_vs_iterator"] = check_s / iterate_s;
  std::printf(
      "primetable/primesieve ratio = %.2f (write, all cores), %.2f (write, one thread), "
      "%.2f (check); all cores/one thread %.2f; against the bare iterator %.2f (write), "
      "%.2f (check); limit %llu\n",
      write_s / generate_s, one_thread_s / generate_s, check_s / generate_s,
      write_s / one_thread_s, write_s / iterate_s, check_s / iterate_s,
      static_cast<unsigned long long>(limit));
}

BENCHMARK(BM_PrimetableAgainstPrimesieve)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
