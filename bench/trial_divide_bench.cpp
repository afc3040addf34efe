// Cost of one prime test as bigprimes makes it: its own trial_divide, every
// divisor one record read through channel 1 (read_record, decode_int32,
// at_end, in the order of the search), on a candidate that is prime and
// just below the square of the highest stored prime, so that every stored
// prime is tried. The baseline is a bare loop over a mapping of the same
// file that makes the same tests in the same order (zero, limit, integer
// remainder). Both are timed in alternating rounds; the best round of each
// gives the ratio.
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
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_tables.h"
#include "bigprimes/bigprimes.h"
#include "runtime/host/host_dos.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/program.h"
#include "runtime/table.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int rounds = 5;

double since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

__extension__ typedef unsigned __int128 uint128;

// a x b mod m without overflow.
uint64_t multiply_mod(uint64_t a, uint64_t b, uint64_t m) { return static_cast<uint64_t>(static_cast<uint128>(a) * b % m); }

uint64_t power_mod(uint64_t base, uint64_t exponent, uint64_t m) {
  uint64_t result = 1;
  for (base %= m; exponent > 0; exponent >>= 1, base = multiply_mod(base, base, m))
    if (exponent & 1) result = multiply_mod(result, base, m);
  return result;
}

// Miller-Rabin with the first twelve primes as bases: exact below 3.3 x 10^24.
bool is_prime(uint64_t n) {
  if (n < 2) return false;
  static constexpr uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  for (uint64_t p : bases)
    if (n % p == 0) return n == p;
  uint64_t odd = n - 1;
  int twos = 0;
  for (; odd % 2 == 0; odd /= 2) ++twos;
  for (uint64_t a : bases) {
    uint64_t x = power_mod(a, odd, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < twos && composite; ++i) {
      x = multiply_mod(x, x, n);
      composite = x != n - 1;
    }
    if (composite) return false;
  }
  return true;
}

// The table file, mapped.
struct Mapping {
  const int32_t* cells = nullptr;
  size_t cell_count = 0;
  size_t length = 0;

  explicit Mapping(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat status;
    fstat(fd, &status);
    length = static_cast<size_t>(status.st_size);
    cells = static_cast<const int32_t*>(mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0));
    cell_count = length / sizeof(int32_t);
    close(fd);
  }
  ~Mapping() { munmap(const_cast<int32_t*>(cells), length); }
};

// The bare loop: records from 2 on, stopping at a zero, at one above the
// limit, at a divisor or at the end of the file.
int16_t bare_test(const Mapping& table, int64_t candidate, int64_t limit) {
  for (size_t k = rt::table::first_prime_record; k <= table.cell_count; ++k) {
    const int64_t divisor = table.cells[k - 1];
    if (divisor == 0 || divisor > limit) return -1;
    if (candidate % divisor == 0) return 0;
  }
  return -1;
}

struct Sides {
  const Mapping* table = nullptr;
  int64_t candidate = 0, limit = 0;
  double best_channel = 1e300, best_bare = 1e300;
  bool agree = true;
};
Sides sides;

void alternate_rounds() {
  for (int round = 0; round < rounds; ++round) {
    clock_type::time_point start = clock_type::now();
    const int16_t channel = bigprimes::test_candidate(sides.candidate, sides.limit);
    sides.best_channel = std::min(sides.best_channel, since(start));
    start = clock_type::now();
    const int16_t bare = bare_test(*sides.table, sides.candidate, sides.limit);
    benchmark::DoNotOptimize(bare);
    sides.best_bare = std::min(sides.best_bare, since(start));
    sides.agree = sides.agree && channel == -1 && bare == -1;
  }
}

void trial_divide_vs_bare_mapping(benchmark::State& state) {
  const std::string directory = bench_tables::table_directory().string();
  const Mapping table(directory + "/" + std::string(rt::table::file_name));
  const int64_t highest = table.cells[table.cells[0] - 1];
  // The largest prime below highest^2, whose rounded root is `highest`.
  int64_t candidate = highest * highest - 2;
  while (!is_prime(static_cast<uint64_t>(candidate))) candidate -= 2;
  const auto limit = static_cast<int64_t>(std::llround(std::sqrt(static_cast<long double>(candidate))));
  sides = Sides{&table, candidate, limit};

  host::HostMachine machine(host::make_host_dos(directory), host::make_host_speaker());
  rt::Program program;
  program.name = "trial division bench";
  program.body = alternate_rounds;
  for (auto _ : state) rt::run_program(machine, program);
  if (!sides.agree || limit != highest) {
    state.SkipWithError("the two sides did not both find the candidate prime");
    return;
  }
  const auto divisors = static_cast<double>(table.cells[0] - 1);
  state.counters["candidate"] = static_cast<double>(candidate);
  state.counters["trial_divide_ms"] = sides.best_channel;
  state.counters["bare_mapping_ms"] = sides.best_bare;
  state.counters["trial_divide_ns_per_divisor"] = sides.best_channel * 1e6 / divisors;
  state.counters["bare_ns_per_divisor"] = sides.best_bare * 1e6 / divisors;
  state.counters["ratio_vs_bare_mapping"] = sides.best_channel / sides.best_bare;
}
BENCHMARK(trial_divide_vs_bare_mapping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
