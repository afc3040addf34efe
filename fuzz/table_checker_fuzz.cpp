// Fuzz target: `primetable --check`'s reader on any file, against a second
// reading of the table's layout written here: cell 1 holds the number of
// whole cells, cells 2..N the consecutive primes from 3 upward, and the
// length is a whole number of cells. The reference walks the cells against
// primes from a small sieve and names the first fault in cell order; the
// checker must report the same fault in the same cell, the same count and,
// for a sound table, the same highest prime.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/primetable/table_checker.h"

namespace {

using primetable::Fault;

// The odd primes up to `limit`, from 3.
std::vector<int64_t> odd_primes(int64_t limit) {
  std::vector<bool> composite(static_cast<size_t>(limit) + 1, false);
  std::vector<int64_t> primes;
  for (int64_t n = 2; n <= limit; ++n) {
    if (composite[static_cast<size_t>(n)]) continue;
    if (n > 2) primes.push_back(n);
    for (int64_t multiple = n * n; multiple <= limit; multiple += n) composite[static_cast<size_t>(multiple)] = true;
  }
  return primes;
}

// Enough primes for every cell of the largest input libFuzzer makes here.
const std::vector<int64_t>& primes_from_3() {
  static const std::vector<int64_t> primes = odd_primes(1 << 20);
  return primes;
}

bool is_prime(int64_t n) {
  if (n < 2) return false;
  for (int64_t divisor = 2; divisor * divisor <= n; ++divisor)
    if (n % divisor == 0) return false;
  return true;
}

int32_t cell_value(std::string_view bytes, size_t cell) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * (cell - 1);
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
}

struct Verdict {
  Fault fault = Fault::none;
  uint64_t cell = 0;
  uint64_t highest_prime = 0;
};

Verdict expected_verdict(std::string_view bytes) {
  const size_t count = bytes.size() / 4;
  if (count == 0) return {Fault::too_short, 1};
  if (cell_value(bytes, 1) != static_cast<int64_t>(count)) return {Fault::count_mismatch, 1};
  const std::vector<int64_t>& primes = primes_from_3();
  if (count - 1 > primes.size()) std::abort();  // the sieve is too small for this input
  for (size_t cell = 2; cell <= count; ++cell) {
    const int64_t found = cell_value(bytes, cell);
    const int64_t due = primes[cell - 2];
    if (found != due) return {found > due && is_prime(found) ? Fault::missing_prime : Fault::wrong_value, cell};
  }
  if (bytes.size() % 4 != 0) return {Fault::partial_cell, count + 1};
  if (count < 2) return {Fault::too_short, 2};
  return {Fault::none, 0, static_cast<uint64_t>(primes[count - 2])};
}

// The file the checker reads: one per process, rewritten for each input.
const std::string& table_path() {
  static const std::string path = [] {
    char name[] = "/tmp/table_checker_fuzz.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  static const struct Remover {
    ~Remover() { unlink(path.c_str()); }
  } remover;
  return path;
}

void write_file(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size > 4 * primes_from_3().size()) return 0;
  write_file(table_path(), bytes);
  const primetable::CheckResult result = primetable::check_table(table_path(), {});
  const Verdict expected = expected_verdict(bytes);
  const auto detail = [&] {
    return std::to_string(size) + " bytes: got fault " + std::to_string(static_cast<int>(result.fault)) + " in cell " +
           std::to_string(result.cell) + " (" + result.message + "), expected fault " +
           std::to_string(static_cast<int>(expected.fault)) + " in cell " + std::to_string(expected.cell);
  };
  fuzz::check(result.fault == expected.fault && result.cell == expected.cell, "the first fault is named", detail);
  fuzz::check(result.count == size / 4, "the count is the number of whole cells", detail);
  fuzz::check(result.highest_prime == expected.highest_prime, "a sound table's highest prime is its last cell", detail);
  if (expected.fault != Fault::none)
    fuzz::check(result.message.rfind("cell " + std::to_string(expected.cell) + ": ", 0) == 0,
                "a fault's message names its cell", detail);
  return 0;
}
