// The pause of the programs: waits a number of seconds in whole clock
// ticks, polling events once per tick, so a trapped key or the timer is
// handled within a tick while the program waits.
#pragma once

#include "runtime/numbers.h"

namespace rt {

// Waits `seconds` (0..86400, else run-time error 5) rounded to whole clock
// ticks: each tick polls events, then halts until the BIOS count changes.
// A handler that returns during the wait ends it at the next tick.
void wait_seconds(float80 seconds);

}  // namespace rt
