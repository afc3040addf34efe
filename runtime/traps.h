// Event traps: the keyboard hook that records trapped keys and Ctrl+Break,
// and the dispatch of pending events at statement boundaries.
#pragma once

namespace rt {

// Installs the keyboard hook (program start).
void install_keyboard_hook();
// Removes the keyboard hook (program end).
void remove_keyboard_hook();
// All traps off, no handlers, no definitions, nothing pending.
void reset_event_traps();

}  // namespace rt
