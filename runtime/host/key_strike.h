// How both front ends hand a key to the PC: the press, then its release, as
// the keyboard controller sends a make code and then a break code. Each
// delivery is followed by signal_interrupt(), which wakes a waiting program.
#pragma once

#include <cstdint>

#include "runtime/platform/keyboard.h"

namespace host {

class HostMachine;

// Delivers the press of `key` and then its release.
void strike_key(HostMachine& machine, const pc::KeyEvent& key);

// The PC's Ctrl+Break: Scroll Lock's key (46h) with Ctrl alone held, plus
// the lock bits in `locks`.
pc::KeyEvent ctrl_break_key(uint8_t locks = 0);

}  // namespace host
