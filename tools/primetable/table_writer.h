// Writing a table: libprimesieve produces the primes in chunks, the chunks
// are encoded into large blocks of cells, and each block goes out in one
// write() when it fills, so the cost per prime is a conversion and a store.
// The count record is written last, when the count is known.
#pragma once

#include <cstdint>
#include <string>

#include "tools/primetable/progress.h"
#include "tools/primetable/table_request.h"

namespace primetable {

// What a written table holds.
struct TableSummary {
  uint64_t count;          // cell 1: the number of cells
  uint64_t highest_prime;  // the value of cell `count`
};

// Writes the table for `request` to `path`: through a temporary file in the
// same directory, renamed onto `path` when complete, so `path` is never left
// half-written and no temporary file stays behind on failure. Throws an
// Error (usage for a refused request, failure for a file problem). Costs
// about what generating the primes costs, plus writing 4 bytes per prime.
TableSummary write_table(const std::string& path, const TableRequest& request,
                         const ProgressCallback& progress);

}  // namespace primetable
