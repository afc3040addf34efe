// The pause. The first tick ends at the next change of the BIOS count, so a
// pause of n ticks lasts between n - 1 and n tick periods, as on the PC.
// The wait halts the machine between ticks instead of spinning.
#include "runtime/wait.h"

#include "runtime/program.h"
#include "runtime/traps.h"

namespace rt {

void wait_seconds(float80 seconds) {
  uint32_t ticks_left = ticks_for_seconds(seconds);
  if (ticks_left == 0) return;
  start_tick_source();
  pc::Clock& clock = machine().clock();
  while (ticks_left > 0) {
    const uint64_t returned_before = handlers_returned();
    poll_events();
    if (handlers_returned() != returned_before) ticks_left = 1;
    const uint32_t seen = clock.ticks();
    machine().wait_until([&] { return clock.ticks() != seen; });
    --ticks_left;
  }
}

}  // namespace rt
