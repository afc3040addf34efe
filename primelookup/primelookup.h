// The lookup program: shows the highest stored prime of PRIMES.DAT with its
// number and its square, then answers "what is the k-th prime?" for each
// ordinal typed until 0 is typed.
#pragma once

#include "runtime/program.h"

// The program as the entry runs it.
extern const rt::Program primelookup_program;
