// How every front end hands a key to the PC: the press, then its release, as
// the keyboard controller sends a make code and then a break code. Each key
// runs through the keyboard hook as it is struck, so traps see it at once;
// one that the hook passes on to a full BIOS buffer waits behind it in the
// keyboard (see Keyboard::held_keys). A strike ends with signal_interrupt(),
// which wakes a waiting program, once for the whole batch.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/keyboard.h"

namespace host {

class HostMachine;

// Delivers the press of `key` and then its release.
void strike_key(HostMachine& machine, const pc::KeyEvent& key);
// Delivers the press and release of each of `keys` in order, then wakes the
// program once.
void strike_keys(HostMachine& machine, std::span<const pc::KeyEvent> keys);

// The PC's Ctrl+Break: Scroll Lock's key (46h) with Ctrl alone held, plus
// the lock bits in `locks`.
pc::KeyEvent ctrl_break_key(uint8_t locks = 0);

}  // namespace host
