// How long primelookup takes to answer a million ordinals typed through a
// pipe, with its answers read from a pipe, as a ratio against a bare
// program that maps the same table and prints the same lines with stdio
// (bench/bare_lookup). Both run as whole processes, fed and drained the same
// way, in alternating rounds; the best round of each gives the ratio. The
// two outputs must be the same bytes, or the figure means nothing.
//
// The table is that of bench_tables.h (all primes below 2^31 unless
// SUITE_BENCH_LIMIT says less; ordinals above its count are "Too High").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_processes.h"
#include "bench/bench_tables.h"

namespace {

constexpr int questions = 1000000;
constexpr int rounds = 3;

// What a run printed (its length and an FNV-1a hash) and how long it took.
struct Run {
  uint64_t bytes = 0;
  uint64_t hash = 14695981039346656037ull;
  double seconds = 0;
};

std::string typed_questions() {
  std::string typed;
  for (int k = 1; k <= questions; ++k) typed += std::to_string(k) + '\n';
  return typed + "0\n";
}

// Runs `program` in `directory` with `typed` written into its stdin and its
// stdout read to the end, from spawn to exit.
Run run_once(const std::string& program, const std::filesystem::path& directory, const std::string& typed) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const bench_processes::Started started = bench_processes::spawn_in(directory, program, in[0], out[1]);
  Run run;
  close(in[0]);
  close(out[1]);
  std::thread feeder([&typed, fd = in[1]] {
    for (size_t done = 0; done < typed.size();) {
      const ssize_t count = write(fd, typed.data() + done, typed.size() - done);
      if (count <= 0) break;
      done += static_cast<size_t>(count);
    }
    close(fd);
  });
  char bytes[65536];
  for (ssize_t count; (count = read(out[0], bytes, sizeof bytes)) > 0;) {
    run.bytes += static_cast<uint64_t>(count);
    for (ssize_t i = 0; i < count; ++i) run.hash = (run.hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  }
  close(out[0]);
  int status = 0;
  waitpid(started.pid, &status, 0);
  run.seconds = bench_processes::seconds_since(started);
  feeder.join();
  return run;
}

void piped_questions_vs_bare_stdio(benchmark::State& state) {
  const std::filesystem::path directory = bench_tables::table_directory();
  const std::string primelookup = std::string(SUITE_BIN_DIR) + "/primelookup";
  const std::string bare = std::string(SUITE_BIN_DIR) + "/bare_lookup";
  const std::string typed = typed_questions();
  double best_program = 1e300, best_bare = 1e300;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const Run program_run = run_once(primelookup, directory, typed);
      const Run bare_run = run_once(bare, directory, typed);
      if (program_run.bytes != bare_run.bytes || program_run.hash != bare_run.hash) {
        state.SkipWithError("primelookup and the bare program printed different lines");
        return;
      }
      best_program = std::min(best_program, program_run.seconds);
      best_bare = std::min(best_bare, bare_run.seconds);
    }
  }
  state.counters["questions"] = questions;
  state.counters["primelookup_ms"] = 1000 * best_program;
  state.counters["bare_stdio_ms"] = 1000 * best_bare;
  state.counters["ratio_vs_bare_stdio"] = best_program / best_bare;
}
BENCHMARK(piped_questions_vs_bare_stdio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
