// The random numbers of the programs: the time of day that seeds them, and
// a linear congruential generator over one 32-bit word.
#pragma once

#include <cstdint>

#include "runtime/numbers.h"

namespace rt {

// Seconds since midnight: the BIOS tick count x 0.05492549321979919
// (1 / 18.20648193359375), in the extended format.
float80 time_of_day();

// Seeds the generator: `seed` rounded to IEEE single precision, whose bit
// pattern becomes the state.
void seed_random(float80 seed);

// Advances the state to state x 134775813 + 1 (mod 2^32) and returns
// (state >> 1) x 2^-31: from 0 up to 1 - 2^-31, in steps of 2^-31.
float80 random_unit();

}  // namespace rt
