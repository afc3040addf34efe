// The primes come from primesieve::iterator's chunk interface
// (generate_next_primes, then primes_[0 .. size_)), the fastest way the
// library hands out consecutive primes; the iterator starts at 3, since 2 is
// not stored. Only the last chunk is cut to the table's end. A placeholder
// count goes out first and is overwritten in place at the end, so the count
// of a --below table needs no extra pass over the primes. The blocks are
// written on a thread of their own while the next block is filled.
#include "tools/primetable/table_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <primesieve.hpp>

#include "tools/primetable/background_writer.h"
#include "tools/primetable/error.h"
#include "tools/primetable/table_layout.h"
#include "tools/primetable/temporary_file.h"

namespace primetable {
namespace {

// Cells gathered per write(): 2^20 cells are 4 MiB, big enough that the
// system call cost vanishes, small enough that both blocks stay in the L3
// cache while write() copies one of them out.
constexpr std::size_t block_cells = std::size_t{1} << 20;

// Encodes cells into blocks and hands each full block to a BackgroundWriter.
class CellWriter {
 public:
  CellWriter(int fd, const std::string& path)
      : blocks_(fd, path, block_cells * cell_bytes), block_(blocks_.block()) {}

  // Appends the `n` primes at `primes`, each below 2^31.
  void append(const uint64_t* primes, std::size_t n) {
    while (n > 0) {
      const std::size_t take = std::min(n, block_cells - used_cells_);
      unsigned char* out = block_ + used_cells_ * cell_bytes;
      for (std::size_t i = 0; i < take; ++i)
        encode_cell(static_cast<uint32_t>(primes[i]), out + i * cell_bytes);
      used_cells_ += take;
      primes += take;
      n -= take;
      if (used_cells_ == block_cells) submit();
    }
  }

  // Writes out everything appended and waits until it is written.
  void finish() {
    submit();
    blocks_.finish();
  }

 private:
  void submit() {
    block_ = blocks_.submit(used_cells_ * cell_bytes);
    used_cells_ = 0;
  }

  BackgroundWriter blocks_;
  unsigned char* block_;
  std::size_t used_cells_ = 0;
};

// Overwrites cell 1 of the table open on `fd` with `count`.
void write_count(int fd, uint64_t count, const std::string& path) {
  unsigned char cell[cell_bytes];
  encode_cell(static_cast<uint32_t>(count), cell);
  ssize_t written;
  do written = pwrite(fd, cell, cell_bytes, 0);
  while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(cell_bytes))
    throw system_error("cannot write " + path, errno);
}

// The fraction of `request` done once the table holds `count` cells up to `highest_prime`.
double fraction_done(const TableRequest& request, uint64_t count, uint64_t highest_prime) {
  const uint64_t done = request.bound == Bound::below ? highest_prime : count;
  return static_cast<double>(done) / static_cast<double>(request.value);
}

}  // namespace

TableSummary write_table(const std::string& path, const TableRequest& request,
                         const ProgressCallback& progress) {
  validate_request(request);
  // Found out now rather than when the finished table cannot be renamed onto it.
  struct stat target;
  if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
    throw system_error("cannot write " + path, EISDIR);
  TemporaryFile file(path);
  CellWriter writer(file.fd(), path);
  const uint64_t placeholder = 0;
  writer.append(&placeholder, 1);

  primesieve::iterator primes(3, prime_bound(request));
  TableSummary table{1, 2};
  uint64_t next_report = block_cells;
  for (bool last_chunk = false; !last_chunk;) {
    primes.generate_next_primes();
    const uint64_t* chunk = primes.primes_;
    std::size_t n = primes.size_;
    if (request.bound == Bound::below && chunk[n - 1] >= request.value) {
      n = static_cast<std::size_t>(std::lower_bound(chunk, chunk + n, request.value) - chunk);
      last_chunk = true;
    } else if (request.bound == Bound::count && n >= request.value - table.count) {
      n = static_cast<std::size_t>(request.value - table.count);
      last_chunk = true;
    }
    writer.append(chunk, n);
    table.count += n;
    if (n > 0) table.highest_prime = chunk[n - 1];
    if (table.count >= next_report) {
      if (progress) progress(fraction_done(request, table.count, table.highest_prime));
      next_report += block_cells;
    }
  }
  writer.finish();
  write_count(file.fd(), table.count, path);
  file.commit();
  return table;
}

}  // namespace primetable
