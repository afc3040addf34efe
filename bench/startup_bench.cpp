// How long primelookup takes from exec to its first prompt on the table of
// all primes below 2^31. With stdin at its end the first prompt is answered
// by Enter (ordinal 0), so the whole process is start-up, the header, one
// prompt and the end: its time bounds the time to the first prompt. The
// baseline is the start of a trivial binary, measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "bench/bench_processes.h"
#include "bench/bench_tables.h"

namespace {

// Runs `program` in `directory` with stdin and stdout on /dev/null and
// returns the wall time from spawn to exit, in seconds.
double run_once(const std::string& program, const std::filesystem::path& directory) {
  const bench_processes::Started started = bench_processes::spawn_in(directory, program);
  int status = 0;
  waitpid(started.pid, &status, 0);
  return bench_processes::seconds_since(started);
}

void Startup(benchmark::State& state) {
  const std::filesystem::path directory = bench_tables::table_directory();
  const std::string primelookup = std::string(SUITE_BIN_DIR) + "/primelookup";
  const std::string trivial = "/bin/true";
  double program_seconds = 0, trivial_seconds = 0;
  for (auto _ : state) {
    // Alternate the two so that both see the same machine load.
    trivial_seconds += run_once(trivial, directory);
    const double seconds = run_once(primelookup, directory);
    program_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["primelookup_ms"] = 1000 * program_seconds / runs;
  state.counters["trivial_ms"] = 1000 * trivial_seconds / runs;
  state.counters["ratio"] = program_seconds / trivial_seconds;
}
BENCHMARK(Startup)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
