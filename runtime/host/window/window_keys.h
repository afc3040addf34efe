// The window's key events as the PC keyboard sends them: a make code when a
// key goes down (again at each auto-repeat), a break code when it comes up,
// each with the BIOS shift-state byte of the moment and the character the
// BIOS stores for it. Ctrl+Pause and Ctrl+C are the PC's Ctrl+Break.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "runtime/platform/keyboard.h"

namespace host::window {

// What happened to a key.
enum class KeyAction : uint8_t { pressed, repeated, released };

class KeyTranslator {
 public:
  // The PC events for one SDL key event with the modifier and lock state
  // `modifiers` (SDL_GetModState's bits as the event carries them), in
  // order; none for a key the PC does not have.
  std::vector<pc::KeyEvent> translate(SDL_Scancode scancode, KeyAction action, uint16_t modifiers);

  // The BIOS flag byte for `modifiers`: left and right Shift, Ctrl, Alt, the
  // three locks, and the Insert toggle that this translator keeps.
  uint8_t shift_state(uint16_t modifiers) const;

 private:
  bool insert_ = false;
  // Keys whose press went in as Ctrl+Break: their release is dropped.
  std::bitset<SDL_NUM_SCANCODES> taken_for_break_;
};

}  // namespace host::window
