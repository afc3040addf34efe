// The big-prime hunt: random starting points below the square of the
// highest prime in PRIMES.DAT, each followed by trial division of the odd
// numbers from there until one is prime; each find is announced (orange
// screen, two tones) and appended to BIGPRIME.DAT. Esc ends it.
#pragma once

#include "runtime/numbers.h"
#include "runtime/program.h"

// The program as the entry runs it.
extern const rt::Program bigprimes_program;

namespace bigprimes {

// The program's own trial division, for measuring it: inside a running
// program, opens the table on channel 1 as start-up does (once), tests
// `candidate` against the stored primes up to `divisor_limit` and returns
// is_prime (-1: no divisor found, 0: one found).
rt::int16 test_candidate(rt::int64 candidate, rt::int64 divisor_limit);

}  // namespace bigprimes
