// The file is read in large blocks straight into a buffer and compared cell
// by cell with the primes of libprimesieve's iterator chunks; both sides are
// consumed in runs as long as the shorter of the two, so the inner loop is
// a plain compare. The cells are compared as signed values against the
// expected primes, so a value past 2^31 - 1 can never pass for a prime.
#include "tools/primetable/table_checker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <primesieve.hpp>

#include "tools/primetable/error.h"
#include "tools/primetable/quoting.h"
#include "tools/primetable/table_layout.h"
#include "tools/primetable/table_request.h"

namespace primetable {
namespace {

// Cells read per block: 2^20 cells are 4 MiB, so a full table takes about a hundred reads.
constexpr std::size_t buffer_cells = std::size_t{1} << 20;

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the first `total_cells` whole cells of a file in blocks.
class CellReader {
 public:
  CellReader(int fd, uint64_t total_cells, const std::string& name)
      : fd_(fd),
        left_cells_(total_cells),
        name_(name),
        buffer_(new unsigned char[buffer_cells * cell_bytes]) {}

  // Reads the next block; returns its first cell and sets `cells` to its length (0 at the end).
  const unsigned char* next_block(std::size_t& cells) {
    cells = static_cast<std::size_t>(std::min<uint64_t>(left_cells_, buffer_cells));
    std::size_t filled = 0;
    const std::size_t wanted = cells * cell_bytes;
    while (filled < wanted) {
      const ssize_t got = read(fd_, buffer_.get() + filled, wanted - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw system_error("cannot read " + name_, errno);
      if (got == 0)
        throw Error(ExitStatus::failure, name_ + ": the file shrank while it was checked");
      filled += static_cast<std::size_t>(got);
    }
    left_cells_ -= cells;
    return buffer_.get();
  }

 private:
  int fd_;
  uint64_t left_cells_;
  std::string name_;  // the file as messages show it
  std::unique_ptr<unsigned char[]> buffer_;
};

CheckResult fault_at(Fault fault, uint64_t cell, uint64_t count, const std::string& message) {
  return CheckResult{fault, cell, "cell " + std::to_string(cell) + ": " + message, count, 0};
}

// Whether `n` is prime, by trial division: run once per check, on the faulty cell only.
bool is_prime(int64_t n) {
  if (n < 2) return false;
  for (int64_t divisor = 2; divisor * divisor <= n; ++divisor)
    if (n % divisor == 0) return false;
  return true;
}

// The fault of cell `cell`, which holds `found` where the prime `expected` is due.
CheckResult wrong_cell(uint64_t cell, int64_t found, uint64_t expected, uint64_t count) {
  const std::string held = std::to_string(found);
  if (expected > largest_cell_prime)
    return fault_at(Fault::past_largest_prime, cell, count,
                    "the table goes on past 2147483647, the largest prime a cell can hold (the "
                    "cell holds " +
                        held + ")");
  if (found > static_cast<int64_t>(expected) && is_prime(found))
    return fault_at(
        Fault::missing_prime, cell, count,
        "the prime " + std::to_string(expected) + " is missing (the cell holds " + held + ")");
  return fault_at(Fault::wrong_value, cell, count,
                  "holds " + held + ", but the prime due there is " + std::to_string(expected));
}

}  // namespace

CheckResult check_table(const std::string& path, const ProgressCallback& progress) {
  const std::string name = quote_name(path);
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw system_error("cannot open " + name, errno);
  struct stat status;
  if (fstat(file.get(), &status) != 0) throw system_error("cannot read " + name, errno);
  if (!S_ISREG(status.st_mode)) throw Error(ExitStatus::failure, name + ": not a regular file");
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const uint64_t size = static_cast<uint64_t>(status.st_size);
  const uint64_t count = size / cell_bytes;
  if (count == 0)
    return fault_at(
        Fault::too_short, 1, count,
        "too short: the file holds " + std::to_string(size) + " bytes, not even the count record");

  CellReader reader(file.get(), count, name);
  std::size_t block_cells;
  const unsigned char* block = reader.next_block(block_cells);
  const int64_t count_record = decode_cell(block);
  if (count_record != static_cast<int64_t>(count))
    return fault_at(Fault::count_mismatch, 1, count,
                    "the count record says " + std::to_string(count_record) +
                        ", but the file holds " + std::to_string(count) + " whole cells");
  block += cell_bytes;
  --block_cells;

  primesieve::iterator primes(3, prime_bound(TableRequest{Bound::count, count}));
  const uint64_t* chunk = nullptr;
  std::size_t chunk_left = 0;
  uint64_t cell = 2;
  uint64_t highest_prime = 0;
  while (cell <= count) {
    if (block_cells == 0) {
      if (progress) progress(static_cast<double>(cell) / static_cast<double>(count));
      block = reader.next_block(block_cells);
    }
    if (chunk_left == 0) {
      primes.generate_next_primes();
      chunk = primes.primes_;
      chunk_left = primes.size_;
    }
    const std::size_t run = std::min(block_cells, chunk_left);
    for (std::size_t i = 0; i < run; ++i) {
      const int64_t found = decode_cell(block + i * cell_bytes);
      if (found != static_cast<int64_t>(chunk[i]))
        return wrong_cell(cell + i, found, chunk[i], count);
    }
    highest_prime = chunk[run - 1];
    cell += run;
    block += run * cell_bytes;
    block_cells -= run;
    chunk += run;
    chunk_left -= run;
  }

  if (size % cell_bytes != 0)
    return fault_at(Fault::partial_cell, count + 1, count,
                    "cut short: the file ends " + std::to_string(size % cell_bytes) +
                        " bytes into this cell (its length, " + std::to_string(size) +
                        ", is not a multiple of 4)");
  if (count < min_count)
    return fault_at(Fault::too_short, 2, count,
                    "too short: the table ends after its count record, with no prime record");
  return CheckResult{Fault::none, 0,
                     "a sound table of " + std::to_string(count) + " cells, the highest prime " +
                         std::to_string(highest_prime),
                     count, highest_prime};
}

}  // namespace primetable
