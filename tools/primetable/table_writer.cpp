// The primes come from primesieve::iterator's chunk interface
// (generate_next_primes, then primes_[0 .. size_)), the fastest way the
// library hands out consecutive primes; a slice's iterator starts at the
// slice's first number, and only its last chunk is cut to the slice's end.
// Each thread encodes into a block of its own and writes it with one call
// when it fills. The main thread only waits, and draws the progress from
// the cells written so far, so the meter is never touched by two threads.
// A slice that comes out with another number of primes than was counted
// for it stops the run: the table would be misplaced, and saying so beats
// writing it.
#include "tools/primetable/table_writer.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <primesieve.hpp>
#include <thread>
#include <vector>

#include "tools/primetable/error.h"
#include "tools/primetable/signal_cleanup.h"
#include "tools/primetable/table_layout.h"
#include "tools/primetable/table_output.h"

namespace primetable {
namespace {

// Cells gathered per write: 2^18 cells are 1 MiB, big enough that the
// system call cost vanishes, small enough that every thread's block stays
// in its core's share of the cache.
constexpr std::size_t block_cells = std::size_t{1} << 18;

// The numeric width below which a slice is not worth a thread of its own:
// 2^24 numbers hold about a million primes, some milliseconds of work.
constexpr uint64_t min_slice_width = uint64_t{1} << 24;

// How often the progress is redrawn while the threads work.
constexpr std::chrono::milliseconds progress_interval{100};

// The primes in [begin, end), which go to cells first_cell .. first_cell + cells - 1
// (counted from 0, the count record).
struct Slice {
  uint64_t begin;
  uint64_t end;
  uint64_t first_cell;
  uint64_t cells;
};

// The cores this process may run on.
unsigned available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The slices of the table of the primes from 3 below `bound`: `wanted` of
// equal width, fewer when the range is narrower than that many numbers.
std::vector<Slice> plan_slices(uint64_t bound, unsigned wanted) {
  const uint64_t width = bound - 3;
  const uint64_t count = std::clamp<uint64_t>(wanted, 1, width);
  std::vector<Slice> slices;
  uint64_t next_cell = 1;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t begin = 3 + width * i / count;
    const uint64_t end = 3 + width * (i + 1) / count;
    const uint64_t cells = primesieve::count_primes(begin, end - 1);
    slices.push_back(Slice{begin, end, next_cell, cells});
    next_cell += cells;
  }
  return slices;
}

// The threads to use for a table below `bound` on `output`.
unsigned thread_count(const WriteOptions& options, uint64_t bound, const TableOutput& output) {
  if (!output.positional()) return 1;
  if (options.threads != 0) return options.threads;
  const uint64_t worth = std::max<uint64_t>(1, (bound - 3) / min_slice_width);
  return static_cast<unsigned>(std::min<uint64_t>(available_cores(), worth));
}

// The work shared by the threads of one table.
struct SharedRun {
  explicit SharedRun(TableOutput& target) : output(target) {}
  TableOutput& output;
  std::atomic<uint64_t> cells_written{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t slices_done = 0;    // guarded by mutex
  std::exception_ptr first_error;  // guarded by mutex
};

// Writes the primes of `slice` at their cells; returns the highest, or 0 when it holds none.
uint64_t write_slice(const Slice& slice, SharedRun& run) {
  const std::unique_ptr<unsigned char[]> block(new unsigned char[block_cells * cell_bytes]);
  const uint64_t end_cell = slice.first_cell + slice.cells;
  uint64_t cell = slice.first_cell;  // the cell of block[0]
  std::size_t used = 0;
  const auto flush = [&] {
    run.output.write_at(cell * cell_bytes, block.get(), used * cell_bytes);
    run.cells_written += used;
    cell += used;
    used = 0;
  };
  const auto misplaced = [] {
    return Error(ExitStatus::failure,
                 "internal error: a slice of the table does not hold the primes counted for it");
  };

  primesieve::iterator primes(slice.begin, slice.end);
  uint64_t highest = 0;
  for (bool last_chunk = false; !last_chunk && !run.failed.load();) {
    primes.generate_next_primes();
    const uint64_t* chunk = primes.primes_;
    std::size_t n = primes.size_;
    if (chunk[n - 1] >= slice.end) {
      n = static_cast<std::size_t>(std::lower_bound(chunk, chunk + n, slice.end) - chunk);
      last_chunk = true;
    }
    if (cell + used + n > end_cell) throw misplaced();
    if (n > 0) highest = chunk[n - 1];
    while (n > 0) {
      const std::size_t take = std::min(n, block_cells - used);
      unsigned char* out = block.get() + used * cell_bytes;
      for (std::size_t i = 0; i < take; ++i)
        encode_cell(static_cast<uint32_t>(chunk[i]), out + i * cell_bytes);
      used += take;
      chunk += take;
      n -= take;
      if (used == block_cells) flush();
    }
  }
  if (run.failed.load()) return 0;
  flush();
  if (cell != end_cell) throw misplaced();
  return highest;
}

// Writes every slice, each on a thread of its own, reporting progress
// meanwhile; returns the highest prime written. Throws the first failure.
uint64_t write_slices(const std::vector<Slice>& slices, TableOutput& output, uint64_t count,
                      const ProgressCallback& progress) {
  SharedRun run(output);
  std::vector<uint64_t> highest(slices.size(), 0);
  std::vector<std::thread> threads;
  threads.reserve(slices.size());
  try {
    for (std::size_t i = 0; i < slices.size(); ++i) {
      threads.emplace_back([&, i] {
        std::exception_ptr error;
        try {
          highest[i] = write_slice(slices[i], run);
        } catch (...) {
          error = std::current_exception();
          run.failed.store(true);
        }
        std::lock_guard lock(run.mutex);
        if (error && !run.first_error) run.first_error = error;
        ++run.slices_done;
        run.changed.notify_all();
      });
    }
  } catch (const std::system_error& error) {
    run.failed.store(true);
    for (std::thread& thread : threads) thread.join();
    throw Error(ExitStatus::failure, std::string("cannot start a thread: ") + error.what());
  }
  {
    std::unique_lock lock(run.mutex);
    uint64_t reported = 1;  // the count record
    for (;;) {
      const bool done = run.changed.wait_for(lock, progress_interval,
                                             [&] { return run.slices_done == slices.size(); });
      const uint64_t written = 1 + run.cells_written.load();
      if (progress && written > reported && !run.failed.load()) {
        reported = written;
        lock.unlock();
        progress(static_cast<double>(written) / static_cast<double>(count));
        lock.lock();
      }
      if (done) break;
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (run.first_error) std::rethrow_exception(run.first_error);
  return *std::max_element(highest.begin(), highest.end());
}

}  // namespace

TableSummary write_table(const std::string& path, const TableRequest& request,
                         const ProgressCallback& progress, const WriteOptions& options) {
  validate_request(request);
  const FileSizeSignalIgnored file_size_errors;
  TableOutput output(path);
  const uint64_t bound = prime_bound(request);
  const std::vector<Slice> slices = plan_slices(bound, thread_count(options, bound, output));
  const uint64_t count = slices.back().first_cell + slices.back().cells;
  output.reserve(count * cell_bytes);

  unsigned char count_record[cell_bytes];
  encode_cell(static_cast<uint32_t>(count), count_record);
  output.write_at(0, count_record, cell_bytes);
  const uint64_t highest_prime = write_slices(slices, output, count, progress);
  output.commit(count * cell_bytes);
  return TableSummary{count, highest_prime, output.shares_standard_output()};
}

}  // namespace primetable
