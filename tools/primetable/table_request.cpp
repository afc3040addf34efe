// The limits come from the layout (a cell holds at most 2^31 - 1) and from
// the readers (a table needs its count record and at least one prime).
// The count bound is exact, from libprimesieve's nth_prime (the n-th
// prime counting 2 as the first, as the count record does), so a --count
// table is written like a --below table.
#include "tools/primetable/table_request.h"

#include <algorithm>
#include <primesieve.hpp>
#include <string>

#include "tools/primetable/error.h"
#include "tools/primetable/table_layout.h"

namespace primetable {

void validate_request(const TableRequest& request) {
  const std::string value = std::to_string(request.value);
  switch (request.bound) {
    case Bound::below:
      if (request.value < min_limit)
        throw Error(ExitStatus::usage,
                    "--below " + value +
                        ": the table would hold no prime record (the smallest table, --below 4, "
                        "holds 3)");
      if (request.value > max_limit)
        throw Error(ExitStatus::usage,
                    "--below " + value +
                        " is above 2^31 (2147483648): its primes would not fit a signed 32-bit "
                        "cell");
      return;
    case Bound::count:
      if (request.value < min_count)
        throw Error(ExitStatus::usage,
                    "--count " + value +
                        ": the table would hold no prime record (the smallest table, --count 2, "
                        "holds 3)");
      if (request.value > max_count)
        throw Error(ExitStatus::usage,
                    "--count " + value +
                        " is more than the 105097565 primes below 2^31: the rest would not fit a "
                        "signed 32-bit cell");
      return;
  }
}

uint64_t prime_bound(const TableRequest& request) {
  if (request.bound == Bound::below) return std::min(request.value, max_limit);
  if (request.value >= max_count) return max_limit;
  return primesieve::nth_prime(static_cast<int64_t>(request.value)) + 1;
}

}  // namespace primetable
