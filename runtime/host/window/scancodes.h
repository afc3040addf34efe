// SDL's scancodes (the USB usage of each key, independent of the layout) as
// the PC keyboard's scan code set 1: the make code, and whether the key is
// one of the enhanced keyboard's grey keys that send an E0 prefix first.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "runtime/platform/keyboard.h"

namespace host::window {

// A key of the PC keyboard as set 1 names it.
struct PcKey {
  uint8_t make_code = 0;
  pc::KeyEvent::Prefix prefix = pc::KeyEvent::Prefix::none;
  bool operator==(const PcKey&) const = default;
};

// The PC key of `scancode`, if the 102-key US keyboard has it (Pause has no
// set-1 make code of its own and is not answered). A walk of a table of about
// a hundred entries.
std::optional<PcKey> pc_key_for(SDL_Scancode scancode);

// The SDL scancode of the PC key, the inverse of pc_key_for.
std::optional<SDL_Scancode> scancode_for(PcKey key);

}  // namespace host::window
