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

// The bound below which lie exactly the primes of the table for `request`
// (never above 2^31): the --below limit, or one past the count-th prime.
// A count beyond the primes below 2^31 gives 2^31. Costs a few milliseconds
// for a large count (libprimesieve's nth_prime), nothing for a limit.
uint64_t prime_bound(const TableRequest& request);

}  // namespace primetable
