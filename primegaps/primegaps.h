// The gap histogram: walks PRIMES.DAT from the first prime to the last,
// counts how often each gap between consecutive primes occurs, plots every
// updated count as a point on the 640 x 350 screen, reports its progress
// every second, and ends with the largest gap; Esc ends it early.
#pragma once

#include "runtime/program.h"

// The program as the entry runs it.
extern const rt::Program primegaps_program;
