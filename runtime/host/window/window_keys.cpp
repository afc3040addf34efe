// The Insert toggle is the BIOS's own: it flips on each press of Insert
// (the grey key, or the keypad's 0 when it does not type a digit), not on
// auto-repeat. The lock bits come from the window system, which keeps the
// real lock states.
#include "runtime/host/window/window_keys.h"

#include "runtime/host/key_strike.h"
#include "runtime/host/window/scancodes.h"
#include "runtime/platform/keymap.h"

namespace host::window {

namespace {

constexpr uint8_t lock_bits = pc::shift::scroll_lock | pc::shift::num_lock | pc::shift::caps_lock;

bool is_break_combination(SDL_Scancode scancode, uint8_t shift_state) {
  const bool ctrl_alone = (shift_state & (pc::shift::ctrl | pc::shift::alt)) == pc::shift::ctrl;
  return ctrl_alone && (scancode == SDL_SCANCODE_PAUSE || scancode == SDL_SCANCODE_C);
}

}  // namespace

uint8_t KeyTranslator::shift_state(uint16_t modifiers) const {
  uint8_t state = 0;
  if (modifiers & KMOD_LSHIFT) state |= pc::shift::left_shift;
  if (modifiers & KMOD_RSHIFT) state |= pc::shift::right_shift;
  if (modifiers & KMOD_CTRL) state |= pc::shift::ctrl;
  if (modifiers & KMOD_ALT) state |= pc::shift::alt;
  if (modifiers & KMOD_SCROLL) state |= pc::shift::scroll_lock;
  if (modifiers & KMOD_NUM) state |= pc::shift::num_lock;
  if (modifiers & KMOD_CAPS) state |= pc::shift::caps_lock;
  if (insert_) state |= pc::shift::insert;
  return state;
}

std::vector<pc::KeyEvent> KeyTranslator::translate(SDL_Scancode scancode, KeyAction action, uint16_t modifiers) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return {};
  const uint8_t state = shift_state(modifiers);
  if (action == KeyAction::released) {
    if (taken_for_break_[scancode]) {
      taken_for_break_[scancode] = false;
      return {};
    }
  } else if (is_break_combination(scancode, state)) {
    taken_for_break_[scancode] = true;
    const pc::KeyEvent press = ctrl_break_key(state & lock_bits);
    return {press, pc::release_of(press)};
  }
  const std::optional<PcKey> key = pc_key_for(scancode);
  if (!key) return {};
  if (action == KeyAction::released) {
    pc::KeyEvent release{key->make_code, 0, state, key->prefix};
    release.scan_code |= pc::scan::release_bit;
    return {release};
  }
  const uint8_t character = pc::character_for_key(key->make_code, key->prefix, state);
  const bool insert_key = key->make_code == pc::scan::insert && character == 0;
  if (insert_key && action == KeyAction::pressed) insert_ = !insert_;
  return {pc::KeyEvent{key->make_code, character, shift_state(modifiers), key->prefix}};
}

}  // namespace host::window
