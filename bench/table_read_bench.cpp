// Cost of reading the prime table through channel 1 as the programs do, in a
// program on the host machine, as a ratio against a bare loop that does the
// same work on cells it reads from its own mapping of the same file. Three
// loop shapes, each against its own bare loop:
//
// - sum: read_record and decode_int32 of every record, adding them up;
// - trial division: one prime test of a candidate just below the square of
//   the highest stored prime, so that every stored prime is tried: per
//   divisor read_record, decode_int32, the zero, limit and remainder tests and
//   at_end, each statement behind an AT marker (no poll; bigprimes' own loop,
//   with a marker at the read only, is trial_divide_bench.cpp);
// - gap scan: one record per prime, its gap to the one before, the largest
//   gap and a histogram of half-gaps, each statement behind a STEP marker
//   (location and poll), the read and its end test one step, and the
//   variables and channel 1 held in registers as in primegaps' scan loop.
//
// Both sides map the file afresh each round (page faults included); they
// are timed in alternating rounds and the best round of each gives the
// ratio, so noise on a busy machine inflates neither alone. These loops move
// by a third of a nanosecond with code alignment alone, so every timed loop
// is an out-of-line function on a 64-byte boundary and the file is built
// with its loops aligned to 64 bytes too.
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
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_tables.h"
#include "runtime/files.h"
#include "runtime/held_variable.h"
#include "runtime/host/host_dos.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/program.h"
#include "runtime/statement.h"
#include "runtime/table.h"

namespace {

using clock_type = std::chrono::steady_clock;
using rt::int32;
using rt::int64;

// Rounds per side.
constexpr int rounds = 5;

// What a loop computed (both sides must agree) and how many records it
// went through.
struct Outcome {
  int64 value = 0;
  int64 detail = 0;
  int64 records = 0;
  bool operator==(const Outcome&) const = default;
};

// The bare side's view of the table: a fresh mapping of the file.
struct BareTable {
  const uint8_t* bytes;
  int32 count;
  int32 cell(int32 k) const {
    int32 value;
    std::memcpy(&value, bytes + rt::table::cell_offset(k), sizeof value);
    return value;
  }
};

// The program side: the field of channel 1, bound at the program's start.
rt::FieldVariable field;
int32 table_count = 0;

// ---- sum --------------------------------------------------------------

[[gnu::noinline, gnu::aligned(64)]] Outcome sum_through_channel() {
  int64 sum = 0;
  for (int32 k = rt::table::first_prime_record; k <= table_count; ++k) {
    rt::read_record(rt::table::channel, k);
    sum += rt::decode_int32(field);
  }
  return {sum, 0, table_count - 1};
}

[[gnu::noinline, gnu::aligned(64)]] Outcome sum_bare(const BareTable& table) {
  int64 sum = 0;
  for (int32 k = rt::table::first_prime_record; k <= table.count; ++k) sum += table.cell(k);
  return {sum, 0, table.count - 1};
}

// ---- trial division ---------------------------------------------------

// The largest prime below 2147483647^2, the square of the highest prime
// of the full table: no stored prime divides it, so every one is tried.
constexpr int64 prime_candidate = 4611686014132420493;
// Every stored prime is at most this.
constexpr int64 divisor_limit = 2147483647;

// The trial division's variables, global as in the program.
int64 candidate = 0, record_index = 0, divisor = 0;
int16_t is_prime = 0;

[[gnu::noinline, gnu::aligned(64)]] Outcome trial_divide_through_channel() {
  AT is_prime = -1;
  AT record_index = 1;
  for (;;) {
    AT ++record_index;
    AT rt::read_record(rt::table::channel, static_cast<int32>(record_index));
    AT divisor = rt::decode_int32(field);
    AT if (divisor == 0) break;
    AT if (divisor > divisor_limit) break;
    AT if (candidate % divisor == 0) is_prime = 0;
    AT if (is_prime != -1) break;
    AT if (rt::at_end(rt::table::channel) == -1) break;
  }
  return {is_prime, divisor, record_index - 1};
}

[[gnu::noinline, gnu::aligned(64)]] Outcome trial_divide_bare(const BareTable& table) {
  int64 prime_flag = -1;
  int32 k = rt::table::first_prime_record;
  int64 d = 0;
  for (; k <= table.count; ++k) {
    d = table.cell(k);
    if (d == 0 || d > divisor_limit) break;
    if (candidate % d == 0) {
      prime_flag = 0;
      break;
    }
  }
  // The channel's loop reads one record past the last: it ends on the
  // zeros of that short read.
  if (k > table.count) d = 0;
  return {prime_flag, d, std::min<int64>(k, table.count + 1) - 1};
}

// ---- gap scan ---------------------------------------------------------

// Histogram buckets: half-gaps 0..16000.
constexpr int32 bucket_count = 16001;

// Half of a gap, rounded to nearest with ties to even.
constexpr int32 half_of(int32 gap) { return (gap >> 1) + (gap & (gap >> 1) & 1); }

// The scan's variables, global as in the program.
int32 record_number = 0, prime = 0, previous_prime = 0, half_gap = 0, max_half_gap = 0, max_gap_prime = 0;
std::array<int32, bucket_count> gap_counts;

// The loop's copies of them, of channel 1 and of the location
// (runtime/held_variable.h).
struct ScanVariables {
  rt::HeldChannel table{rt::table::channel, field};
  rt::Held<uint32_t> location{rt::program_location};
  rt::Held<int32> record_number{::record_number}, prime{::prime}, previous_prime{::previous_prime},
      half_gap{::half_gap}, max_half_gap{::max_half_gap}, max_gap_prime{::max_gap_prime};
  [[gnu::always_inline]] void write_back() const {
    rt::write_back_all(table, location, record_number, prime, previous_prime, half_gap, max_half_gap,
                       max_gap_prime);
  }
  [[gnu::always_inline]] void take_back() {
    rt::take_back_all(table, location, record_number, prime, previous_prime, half_gap, max_half_gap,
                      max_gap_prime);
  }
};

// One turn of the scan: false at the end of the table.
template <class Turn>
[[gnu::always_inline]] inline bool gap_scan_turn(ScanVariables& scan, Turn turn) {
  STEP_HOLDING(scan, turn) scan.record_number = scan.record_number + 1;
  STEP_HOLDING(scan, turn) {
    rt::read_record(scan, scan.table, scan.record_number);
    if (rt::at_end(scan, scan.table)) return false;
  }
  STEP_HOLDING(scan, turn) scan.prime = rt::decode_int32(scan, scan.table, field);
  STEP_HOLDING(scan, turn) scan.half_gap = half_of(scan.prime - scan.previous_prime);
  STEP_HOLDING(scan, turn) scan.previous_prime = scan.prime;
  STEP_HOLDING(scan, turn) if (scan.half_gap > scan.max_half_gap) {
    scan.max_half_gap = scan.half_gap;
    STEP_HOLDING(scan, turn) scan.max_gap_prime = scan.prime;
  }
  STEP_HOLDING(scan, turn) if (scan.half_gap < bucket_count) ++gap_counts[scan.half_gap];
  return true;
}

[[gnu::noinline, gnu::aligned(64)]] Outcome gap_scan_through_channel() {
  gap_counts.fill(0);
  STEP record_number = 1;
  STEP previous_prime = 0;
  STEP max_half_gap = 0;
  ScanVariables scan;
  rt::run_held_turns([&](auto turn) [[gnu::always_inline]] { return gap_scan_turn(scan, turn); });
  scan.write_back();
  return {int64{max_half_gap} * 2, max_gap_prime + int64{gap_counts[1]}, record_number - 2};
}

[[gnu::noinline, gnu::aligned(64)]] Outcome gap_scan_bare(const BareTable& table) {
  gap_counts.fill(0);
  int32 previous = 0, max_half = 0, max_prime = 0;
  for (int32 k = rt::table::first_prime_record; k <= table.count; ++k) {
    const int32 p = table.cell(k);
    const int32 half = half_of(p - previous);
    previous = p;
    if (half > max_half) {
      max_half = half;
      max_prime = p;
    }
    if (half < bucket_count) ++gap_counts[half];
  }
  return {int64{max_half} * 2, max_prime + int64{gap_counts[1]}, table.count - 1};
}

// ---- the two sides ----------------------------------------------------

double since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

template <Outcome (*loop)()>
Outcome channel_outcome;

template <Outcome (*loop)()>
void program_body() {
  rt::open_file("r", rt::table::channel, rt::table::file_name, rt::table::cell_bytes);
  rt::bind_field(rt::table::channel, rt::table::cell_bytes, field);
  rt::read_record(rt::table::channel, rt::table::count_record);
  table_count = rt::decode_int32(field);
  candidate = prime_candidate;
  channel_outcome<loop> = loop();
}

// Runs `loop` in a program on `machine`; returns its outcome and time.
template <Outcome (*loop)()>
std::pair<Outcome, double> channel_pass(host::HostMachine& machine) {
  rt::Program program;
  program.name = "table read bench";
  program.body = program_body<loop>;
  const clock_type::time_point start = clock_type::now();
  rt::run_program(machine, program);
  return {channel_outcome<loop>, since(start)};
}

// Runs `loop` over a fresh mapping of the table; returns its outcome and time.
template <Outcome (*loop)(const BareTable&)>
std::pair<Outcome, double> bare_pass(const std::string& directory) {
  const clock_type::time_point start = clock_type::now();
  const int fd = open((directory + "/" + std::string(rt::table::file_name)).c_str(), O_RDONLY);
  struct stat status;
  fstat(fd, &status);
  const size_t length = static_cast<size_t>(status.st_size);
  const auto* bytes = static_cast<const uint8_t*>(mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0));
  BareTable table{bytes, 0};
  table.count = table.cell(rt::table::count_record);
  const Outcome outcome = loop(table);
  munmap(const_cast<uint8_t*>(bytes), length);
  close(fd);
  return {outcome, since(start)};
}

template <Outcome (*through_channel)(), Outcome (*bare)(const BareTable&)>
void channel_vs_bare_mapping(benchmark::State& state) {
  const uint64_t below = std::strtoull(bench_tables::table_limit().c_str(), nullptr, 10);
  const std::string directory = bench_tables::table_directory().string();
  host::HostMachine machine(host::make_host_dos(directory), host::make_host_speaker());
  double best_channel = 1e300, best_bare = 1e300;
  int64 records = 0;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const auto [channel, channel_ms] = channel_pass<through_channel>(machine);
      const auto [plain, bare_ms] = bare_pass<bare>(directory);
      if (!(channel == plain)) {
        state.SkipWithError("the channel loop computed other values than the bare loop");
        return;
      }
      records = plain.records;
      best_channel = std::min(best_channel, channel_ms);
      best_bare = std::min(best_bare, bare_ms);
    }
  }
  state.counters["below"] = static_cast<double>(below);
  state.counters["channel_ns_per_record"] = best_channel * 1e6 / static_cast<double>(records);
  state.counters["bare_ns_per_record"] = best_bare * 1e6 / static_cast<double>(records);
  state.counters["ratio_vs_bare_mapping"] = best_channel / best_bare;
}

void table_sum_vs_bare_mapping(benchmark::State& state) {
  channel_vs_bare_mapping<sum_through_channel, sum_bare>(state);
}
BENCHMARK(table_sum_vs_bare_mapping)->Iterations(1)->Unit(benchmark::kMillisecond);

void trial_division_vs_bare_mapping(benchmark::State& state) {
  channel_vs_bare_mapping<trial_divide_through_channel, trial_divide_bare>(state);
}
BENCHMARK(trial_division_vs_bare_mapping)->Iterations(1)->Unit(benchmark::kMillisecond);

void gap_scan_vs_bare_mapping(benchmark::State& state) {
  channel_vs_bare_mapping<gap_scan_through_channel, gap_scan_bare>(state);
}
BENCHMARK(gap_scan_vs_bare_mapping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
