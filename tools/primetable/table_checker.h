// Checking a table against the layout its readers rely on: the count in
// cell 1 equals the number of cells, the length is a whole number of cells,
// and cells 2..N are the consecutive primes from 3 upward, compared as the
// file streams in against primes produced by libprimesieve. The first fault
// in cell order is reported, with its cell number.
#pragma once

#include <cstdint>
#include <string>

#include "tools/primetable/progress.h"

namespace primetable {

// The faults a check tells apart; each has its own message.
enum class Fault {
  none,
  too_short,           // no count record, or no prime record after it
  count_mismatch,      // cell 1 differs from the number of whole cells
  missing_prime,       // a cell holds a later prime than the one due there, which is missing
  wrong_value,         // a cell holds something else: a repeat, a smaller prime, a non-prime
  past_largest_prime,  // cells go on past 2^31 - 1, the largest prime a cell can hold
  partial_cell,        // the length is not a multiple of 4: the last cell is cut short
};

// The verdict on one table.
struct CheckResult {
  Fault fault;
  uint64_t cell;           // the cell the fault is in; 0 when there is none
  std::string message;     // the fault, naming its cell, or a summary of a sound table
  uint64_t count;          // whole cells in the file
  uint64_t highest_prime;  // the value of the last cell of a sound table, else 0
};

// Checks the table in `path`, reading it once in large blocks. Throws an
// Error with status `failure` when the file cannot be read (or is not a
// regular file, or changes length while it is read). Costs about what
// generating its primes costs, plus reading 4 bytes per prime.
CheckResult check_table(const std::string& path, const ProgressCallback& progress);

}  // namespace primetable
