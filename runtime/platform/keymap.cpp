// US layout table, scan code set 1. Each printable character is found on one
// key, shifted or not; the table lists the unshifted and shifted character
// of each key in scan-code order.
#include "runtime/platform/keymap.h"

#include <array>
#include <string_view>

namespace pc {

namespace {

// One physical key with both of its characters. Both directions of the mapping search these
// entries, so a key added here works for typing and for decoding alike.
struct KeyCharacters {
  uint8_t scan_code;
  char plain;
  char shifted;
};

// Both searches walk the entries from the front and stop at the first match. Space fills both
// columns of its entry because Shift does not change it.
constexpr std::array<KeyCharacters, 48> layout = {{
    {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},  {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},  {0x27, ';', ':'},  {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x39, ' ', ' '},
}};

constexpr uint8_t lock_bits = shift::scroll_lock | shift::num_lock | shift::caps_lock;
constexpr uint8_t either_shift = shift::left_shift | shift::right_shift;

// The keypad's keys 47h..53h with Num Lock on: 7 8 9 - 4 5 6 + 1 2 3 0 .
constexpr uint8_t keypad_first = 0x47;
// Indexed by scan code minus 47h, so the order must follow the keys: 4Bh gives index 4, which is
// '4'.
constexpr std::string_view keypad_digits = "789-456+1230.";
constexpr uint8_t keypad_star = 0x37;

// Ctrl with the keys that have a control character beyond the letters.
struct ControlKey {
  uint8_t scan_code;
  uint8_t character;
};
constexpr std::array<ControlKey, 6> control_keys = {{
    {0x1A, 27},           // Ctrl+[
    {0x2B, 28},           // Ctrl+backslash
    {0x1B, 29},           // Ctrl+]
    {0x07, 30},           // Ctrl+6
    {0x0C, 31},           // Ctrl+-
    {0x39, ' '},          // Ctrl+Space
}};

}  // namespace

KeyEvent key_for_character(uint8_t character, uint8_t locks) {
  // Drops held Shift, Ctrl and Alt bits from the caller, so the event carries only the modifiers
  // this character needs.
  locks &= lock_bits;
  switch (character) {
    // These cases must precede the 1..26 range, which contains 8, 9 and 13; otherwise Enter would
    // come out as Ctrl+M.
    case 13: return KeyEvent{scan::enter, 13, locks};
    case 8: return KeyEvent{scan::backspace, 8, locks};
    case 9: return KeyEvent{scan::tab, 9, locks};
    case 27: return KeyEvent{scan::escape, 27, locks};
    default: break;
  }
  if (character >= 1 && character <= 26) {
    // Looks up the letter's key by calling itself once, as a lowercase letter never reaches this
    // branch. Character 3 finds 'c', so the result is scan code 2Eh with Ctrl, still carrying
    // character 3.
    const KeyEvent letter = key_for_character(static_cast<uint8_t>('a' + character - 1), locks);
    return KeyEvent{letter.scan_code, character, static_cast<uint8_t>(locks | shift::ctrl)};
  }
  for (const KeyCharacters& key : layout) {
    // The unshifted column is tested first, so a space is typed without Shift.
    if (key.plain == static_cast<char>(character)) return KeyEvent{key.scan_code, character, locks};
    if (key.shifted == static_cast<char>(character))
      return KeyEvent{key.scan_code, character, static_cast<uint8_t>(locks | shift::left_shift)};
  }
  return KeyEvent{0, character, locks};
}

uint8_t character_for_key(uint8_t scan_code, KeyEvent::Prefix prefix, uint8_t shift_state) {
  // Tested before everything else, so Alt wins over Ctrl and Shift.
  if (shift_state & shift::alt) return 0;
  const bool ctrl = shift_state & shift::ctrl;
  const bool shifted = shift_state & either_shift;
  // Prefixed keys share scan codes with the keypad, so they must be settled here: a prefixed 48h
  // would otherwise type '8' with Num Lock on.
  if (prefix == KeyEvent::Prefix::extended) {
    // The grey keys: of them only the keypad's Enter and slash type.
    if (scan_code == scan::enter) return ctrl ? 10 : 13;
    if (scan_code == 0x35) return ctrl ? 0 : '/';
    return 0;
  }
  switch (scan_code) {
    case scan::escape: return 27;
    case scan::enter: return ctrl ? 10 : 13;
    case scan::backspace: return ctrl ? 127 : 8;
    case scan::tab: return (ctrl || shifted) ? 0 : 9;
    case keypad_star: return ctrl ? 0 : '*';
    default: break;
  }
  if (scan_code >= keypad_first && scan_code < keypad_first + keypad_digits.size()) {
    const char c = keypad_digits[scan_code - keypad_first];
    // Minus and plus type the same whatever Num Lock and Shift say.
    if (c == '-' || c == '+') return ctrl ? 0 : static_cast<uint8_t>(c);
    // Shift reverses Num Lock: either one alone gives digits, both or neither give 0.
    const bool digits = static_cast<bool>(shift_state & shift::num_lock) != shifted;
    return (digits && !ctrl) ? static_cast<uint8_t>(c) : 0;
  }
  for (const KeyCharacters& key : layout) {
    if (key.scan_code != scan_code) continue;
    const bool letter = key.plain >= 'a' && key.plain <= 'z';
    if (ctrl) {
      // The reverse of the Ctrl branch in key_for_character: 'c' gives 3.
      if (letter) return static_cast<uint8_t>(key.plain - 'a' + 1);
      for (const ControlKey& control : control_keys)
        if (control.scan_code == scan_code) return control.character;
      return 0;
    }
    // Caps Lock reverses Shift for letters only. With Caps Lock on, 'a' types 'A', Shift+'a' types
    // 'a', and the 1 key still types '1'.
    const bool upper = letter ? shifted != static_cast<bool>(shift_state & shift::caps_lock) : shifted;
    return static_cast<uint8_t>(upper ? key.shifted : key.plain);
  }
  return 0;
}

// Unlike key_for_character, this keeps the whole shift state, including held Shift, Ctrl and Alt.
KeyEvent key_without_character(uint8_t scan_code, uint8_t shift_state) {
  return KeyEvent{scan_code, 0, shift_state};
}

KeyEvent release_of(const KeyEvent& press) {
  KeyEvent release = press;
  // Only the scan code and character differ from the press; the rest is copied, so the release
  // still matches its key.
  release.scan_code = static_cast<uint8_t>(press.scan_code | scan::release_bit);
  release.character = 0;
  return release;
}

}  // namespace pc
