// primegaps as a whole process, from exec to exit, on the table of all
// primes below 2^31 through the stream front end (stdin and stdout on
// /dev/null), as a ratio against bare_gap_scan, a program that maps the
// same file and computes the same largest gap and histogram. The two are
// run in alternating rounds and the best round of each gives the ratio, so
// noise on a busy machine inflates neither alone. Both are built with their
// loops aligned alike (CMakeLists.txt), since alignment alone moves loops
// of this size by a third of a nanosecond a record.
//
// The anonymous memory of each (RssAnon, sampled while it runs: the mapped
// table's pages are not in it) is reported beside the time.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_processes.h"
#include "bench/bench_tables.h"

namespace {

constexpr int rounds = 11;

struct Run {
  double seconds = 0;
  long anonymous_kb = 0;
};

// The RssAnon line of /proc/<pid>/status, in kB (0 once the process is gone).
long anonymous_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  return 0;
}

// Runs `program` in `directory` with stdin and stdout on /dev/null; the
// wall time from spawn to exit and the most anonymous memory seen.
Run run_once(const std::string& program, const std::filesystem::path& directory) {
  const bench_processes::Started started = bench_processes::spawn_in(directory, program);
  Run run;
  int status = 0;
  // Sample the memory until the process is done; the samples cost the
  // benchmark's own thread, not the measured process.
  while (waitpid(started.pid, &status, WNOHANG) == 0) {
    run.anonymous_kb = std::max(run.anonymous_kb, anonymous_kb(started.pid));
    usleep(2000);
  }
  run.seconds = bench_processes::seconds_since(started);
  return run;
}

void primegaps_vs_bare_scan(benchmark::State& state) {
  const std::filesystem::path directory = bench_tables::table_directory();
  const std::string primegaps = std::string(SUITE_BIN_DIR) + "/primegaps";
  const std::string bare = std::string(SUITE_BIN_DIR) + "/bare_gap_scan";
  Run best_program{1e300, 0}, best_bare{1e300, 0};
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const Run program = run_once(primegaps, directory);
      const Run baseline = run_once(bare, directory);
      best_program.seconds = std::min(best_program.seconds, program.seconds);
      best_bare.seconds = std::min(best_bare.seconds, baseline.seconds);
      best_program.anonymous_kb = std::max(best_program.anonymous_kb, program.anonymous_kb);
      best_bare.anonymous_kb = std::max(best_bare.anonymous_kb, baseline.anonymous_kb);
    }
  }
  state.counters["below"] = std::strtod(bench_tables::table_limit().c_str(), nullptr);
  state.counters["primegaps_ms"] = 1000 * best_program.seconds;
  state.counters["bare_ms"] = 1000 * best_bare.seconds;
  state.counters["ratio"] = best_program.seconds / best_bare.seconds;
  state.counters["primegaps_anon_MB"] = static_cast<double>(best_program.anonymous_kb) / 1024;
  state.counters["bare_anon_MB"] = static_cast<double>(best_bare.anonymous_kb) / 1024;
}
BENCHMARK(primegaps_vs_bare_scan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
