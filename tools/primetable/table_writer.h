// Writing a table on every core: the primes of the table are cut into
// slices of equal numeric width, libprimesieve counts each slice (which
// places it: its first cell follows the cells of the slices before it),
// and one thread per slice generates its primes with a primesieve::iterator
// and writes them at their offset in large blocks. The count record is
// known before any prime is written, so it goes first, and a target that
// only takes bytes in order (a pipe) is written by one thread from start to
// end. Either way the bytes are the same.
#pragma once

#include <cstdint>
#include <string>

#include "tools/primetable/progress.h"
#include "tools/primetable/table_request.h"

namespace primetable {

// What a written table holds.
struct TableSummary {
  uint64_t count;                // cell 1: the number of cells
  uint64_t highest_prime;        // the value of cell `count`
  bool went_to_standard_output;  // the table took standard output's place (see TableOutput)
};

// How write_table shares out the work.
struct WriteOptions {
  // Slices written at once. 0: one per core this process may run on, and
  // fewer for a small table, where starting threads would cost more than
  // they save. A target that takes bytes only in order gets one.
  unsigned threads = 0;
};

// Writes the table for `request` to `path` ("-" is standard output; see
// table_output.h for what each kind of target gets). A replaced file is
// never left half-written, and nothing is left behind on failure. Throws an
// Error (usage for a refused request, failure for a file problem). Costs
// about what generating the primes costs divided by the threads, plus
// writing 4 bytes per prime.
TableSummary write_table(const std::string& path, const TableRequest& request,
                         const ProgressCallback& progress, const WriteOptions& options = {});

}  // namespace primetable
