// US layout table, scan code set 1. Each printable character is found on one
// key, shifted or not; the table lists the unshifted and shifted character
// of each key in scan-code order.
#include "runtime/platform/keymap.h"

#include <array>

namespace pc {

namespace {

struct KeyCharacters {
  uint8_t scan_code;
  char plain;
  char shifted;
};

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

}  // namespace

KeyEvent key_for_character(uint8_t character, uint8_t locks) {
  locks &= lock_bits;
  switch (character) {
    case 13: return KeyEvent{scan::enter, 13, locks};
    case 8: return KeyEvent{scan::backspace, 8, locks};
    case 9: return KeyEvent{scan::tab, 9, locks};
    case 27: return KeyEvent{scan::escape, 27, locks};
    default: break;
  }
  if (character >= 1 && character <= 26) {
    const KeyEvent letter = key_for_character(static_cast<uint8_t>('a' + character - 1), locks);
    return KeyEvent{letter.scan_code, character, static_cast<uint8_t>(locks | shift::ctrl)};
  }
  for (const KeyCharacters& key : layout) {
    if (key.plain == static_cast<char>(character)) return KeyEvent{key.scan_code, character, locks};
    if (key.shifted == static_cast<char>(character))
      return KeyEvent{key.scan_code, character, static_cast<uint8_t>(locks | shift::left_shift)};
  }
  return KeyEvent{0, character, locks};
}

KeyEvent key_without_character(uint8_t scan_code, uint8_t shift_state) {
  return KeyEvent{scan_code, 0, shift_state};
}

KeyEvent release_of(const KeyEvent& press) {
  KeyEvent release = press;
  release.scan_code = static_cast<uint8_t>(press.scan_code | scan::release_bit);
  release.character = 0;
  return release;
}

}  // namespace pc
