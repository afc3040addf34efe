// The generator's state is the run-time's, not a program variable, so it
// survives between program runs on one machine until the next seed, as a
// seed is the first thing every program that draws numbers does.
#include "runtime/random.h"

#include <bit>
#include <cmath>

#include "runtime/program.h"

namespace rt {

namespace {

// The constant as the run-time holds it: the double nearest to 65536 / 1193180.
constexpr float80 seconds_per_tick = 0.05492549321979919;
constexpr uint32_t multiplier = 134775813;
constexpr uint32_t increment = 1;
// 2^-31: the state's upper 31 bits as a fraction.
constexpr float80 unit_step = 1.0L / 2147483648.0L;

uint32_t state = 0;

}  // namespace

float80 time_of_day() { return static_cast<float80>(machine().clock().ticks()) * seconds_per_tick; }

void seed_random(float80 seed) { state = std::bit_cast<uint32_t>(static_cast<float32>(seed)); }

float80 random_unit() {
  state = state * multiplier + increment;  // unsigned: modulo 2^32
  return static_cast<float80>(state >> 1) * unit_step;
}

}  // namespace rt
