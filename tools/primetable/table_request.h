// What table to write: every prime below a limit, or the first N primes.
// Both the command line and direct callers go through validate_request, so
// the refusals (a limit above 2^31, a table without a prime record) read the
// same wherever they come from.
#pragma once

#include <cstdint>

namespace primetable {

// How a request bounds the table.
enum class Bound {
  below,  // every prime below `value` (--below)
  count,  // the first `value` primes, so a count record of `value` (--count)
};

// One table to write.
struct TableRequest {
  Bound bound;
  uint64_t value;
};

// Throws an Error with status `usage` when `request` asks for a table that
// cannot be written: no prime record, or primes that would not fit a cell.
void validate_request(const TableRequest& request);

// An upper bound on the primes `request` needs (never above 2^31), the
// stop hint that spares the prime generator work past the table's end.
uint64_t prime_bound(const TableRequest& request);

}  // namespace primetable
