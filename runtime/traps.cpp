// Event traps. The keyboard hook runs on the interrupt side (the front end's
// thread); it only sets flags.
#include "runtime/traps.h"

#include "runtime/errors.h"
#include "runtime/platform/keyboard.h"
#include "runtime/program.h"

namespace rt {

namespace {

pc::Keyboard::HookResult keyboard_hook(pc::Keyboard& keyboard, uint8_t scan_byte) {
  if (scan_byte & pc::scan::release_bit) return pc::Keyboard::HookResult::pass_on;
  uint8_t shift_state = keyboard.shift_state() & static_cast<uint8_t>(~pc::shift::insert);
  if (shift_state & (pc::shift::left_shift | pc::shift::right_shift))
    shift_state |= pc::shift::left_shift | pc::shift::right_shift;
  // Ctrl+Break: Scroll Lock's key with Ctrl alone of Shift, Ctrl and Alt.
  if (scan_byte == pc::scan::scroll_lock && (shift_state & 0x0F) == pc::shift::ctrl) {
    break_request.store(true);
    return pc::Keyboard::HookResult::swallow;
  }
  return pc::Keyboard::HookResult::pass_on;
}

}  // namespace

void install_keyboard_hook() { machine().keyboard().install_hook(keyboard_hook); }

void remove_keyboard_hook() { machine().keyboard().remove_hook(); }

void reset_event_traps() {}

}  // namespace rt
