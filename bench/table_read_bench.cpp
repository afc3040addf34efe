// Cost of reading the whole prime table through channel 1 as bigprimes and
// primegaps do (read_record of each 4-byte record, decode_int32 of the bound
// field), in a program on the host machine, as a ratio against a bare loop
// that decodes the same cells from its own mapping of the same file. Both
// sides map the file afresh each round (page faults included) and add up
// every cell; they are timed in alternating rounds and the best round of
// each gives the ratio, so noise on a busy machine inflates neither alone.
//
// The table holds all primes below 2^31 (105 million records, 420 MB),
// made once with the primetable tool (bench_tables.h); SUITE_BENCH_LIMIT
// asks for a smaller table for a quick run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_tables.h"
#include "runtime/files.h"
#include "runtime/host/host_dos.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/program.h"
#include "runtime/table.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Rounds per side.
constexpr int rounds = 5;

// The sum of every prime cell, how many there were, and the time it took.
struct Pass {
  int64_t sum = 0;
  int64_t records = 0;
  double milliseconds = 0;
};

double since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Through channel 1 of a program on the host machine.
int64_t channel_sum, channel_records;
void read_table_through_channel() {
  rt::FieldVariable record;
  rt::open_file("r", rt::table::channel, rt::table::file_name, rt::table::cell_bytes);
  rt::bind_field(rt::table::channel, rt::table::cell_bytes, record);
  rt::read_record(rt::table::channel, rt::table::count_record);
  const rt::int32 count = rt::decode_int32(record);
  int64_t sum = 0;
  for (rt::int32 k = rt::table::first_prime_record; k <= count; ++k) {
    rt::read_record(rt::table::channel, k);
    sum += rt::decode_int32(record);
  }
  channel_sum = sum;
  channel_records = count - 1;
}

Pass channel_pass(host::HostMachine& machine) {
  rt::Program program;
  program.name = "table read bench";
  program.body = read_table_through_channel;
  const clock_type::time_point start = clock_type::now();
  rt::run_program(machine, program);
  return {channel_sum, channel_records, since(start)};
}

// A bare loop over a mapping of the same file.
Pass bare_pass(const std::string& directory) {
  const clock_type::time_point start = clock_type::now();
  const int fd = open((directory + "/" + std::string(rt::table::file_name)).c_str(), O_RDONLY);
  struct stat status;
  fstat(fd, &status);
  const size_t length = static_cast<size_t>(status.st_size);
  const auto* bytes = static_cast<const uint8_t*>(mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0));
  auto cell = [bytes](rt::int32 k) {
    int32_t value;
    std::memcpy(&value, bytes + rt::table::cell_offset(k), sizeof value);
    return value;
  };
  const rt::int32 count = cell(rt::table::count_record);
  int64_t sum = 0;
  for (rt::int32 k = rt::table::first_prime_record; k <= count; ++k) sum += cell(k);
  munmap(const_cast<uint8_t*>(bytes), length);
  close(fd);
  return {sum, count - 1, since(start)};
}

void table_read_vs_bare_mapping(benchmark::State& state) {
  const uint64_t below = std::strtoull(bench_tables::table_limit().c_str(), nullptr, 10);
  const std::string directory = bench_tables::table_directory().string();
  host::HostMachine machine(host::make_host_dos(directory), host::make_host_speaker());
  double best_channel = 1e300, best_bare = 1e300;
  int64_t records = 0;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const Pass channel = channel_pass(machine);
      const Pass bare = bare_pass(directory);
      records = bare.records;
      if (channel.sum != bare.sum || channel.records != bare.records) {
        state.SkipWithError("the channel read other values than the mapping holds");
        return;
      }
      best_channel = std::min(best_channel, channel.milliseconds);
      best_bare = std::min(best_bare, bare.milliseconds);
    }
  }
  state.counters["below"] = static_cast<double>(below);
  state.counters["channel_ms"] = best_channel;
  state.counters["bare_mapping_ms"] = best_bare;
  state.counters["channel_ns_per_record"] = best_channel * 1e6 / static_cast<double>(records);
  state.counters["ratio_vs_bare_mapping"] = best_channel / best_bare;
}
BENCHMARK(table_read_vs_bare_mapping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
