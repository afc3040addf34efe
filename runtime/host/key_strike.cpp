// Kept apart from the front ends so that the terminal, the stream and the
// signal path deliver keys in exactly one way.
#include "runtime/host/key_strike.h"

#include "runtime/host/host_machine.h"

namespace host {

void strike_key(HostMachine& machine, const pc::KeyEvent& key) { strike_keys(machine, std::span(&key, 1)); }

void strike_keys(HostMachine& machine, std::span<const pc::KeyEvent> keys) {
  if (keys.empty()) return;
  machine.keyboard().deliver_strokes(keys);
  machine.signal_interrupt();
}

pc::KeyEvent ctrl_break_key(uint8_t locks) {
  constexpr uint8_t lock_bits = pc::shift::scroll_lock | pc::shift::num_lock | pc::shift::caps_lock;
  return pc::KeyEvent{pc::scan::scroll_lock, 0, static_cast<uint8_t>(pc::shift::ctrl | (locks & lock_bits))};
}

}  // namespace host
