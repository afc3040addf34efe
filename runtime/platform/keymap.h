// The US keyboard layout as scan codes: which key, with which shift state,
// types a given character. Machines use it to turn typed text (stdin bytes,
// a test's script, a terminal's characters) into PC key events.
#pragma once

#include <cstdint>

#include "runtime/platform/keyboard.h"

namespace pc {

// The key press that types `character` on a US keyboard, with `locks` (the
// Scroll, Num and Caps Lock bits) added to its shift state. Control
// characters become the keys that type them: 13 Enter, 8 Backspace, 9 Tab,
// 27 Esc, and 1..26 Ctrl with a letter. A byte no key types (128..255) is an
// Alt+keypad entry: scan code 0 with that character.
KeyEvent key_for_character(uint8_t character, uint8_t locks = 0);

// A key press with no character (arrows, function keys): the scan code
// with character code 0.
KeyEvent key_without_character(uint8_t scan_code, uint8_t shift_state = 0);

// The character code the BIOS stores for the make code `scan_code` (with
// the E0 prefix when `prefix` says so) under `shift_state`, on a US
// keyboard: letters follow Shift and Caps Lock, the keypad's digits follow
// Num Lock and Shift, Ctrl makes control characters, and Alt, the function
// keys and the grey keys give 0. A table walk of 48 entries.
uint8_t character_for_key(uint8_t scan_code, KeyEvent::Prefix prefix, uint8_t shift_state);

// The release of a key pressed as `press`.
KeyEvent release_of(const KeyEvent& press);

}  // namespace pc
