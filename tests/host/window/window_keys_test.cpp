// The window's keys as the PC sees them: every key of the US layout round
// trip through the scancode table and the translator to the character that
// types it, the grey keys with their E0 prefix, the keypad under Num Lock,
// the shift-state byte, releases, auto-repeat, Insert and Ctrl+Break.
#include "runtime/host/window/window_keys.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cctype>

#include "runtime/host/window/scancodes.h"
#include "runtime/platform/keymap.h"

namespace {

using host::window::KeyAction;
using host::window::KeyTranslator;
using host::window::PcKey;
using Prefix = pc::KeyEvent::Prefix;

constexpr uint16_t no_modifiers = KMOD_NONE;

// The inverse of the translator's shift-state byte for the three bits the round trip uses, with
// the left-hand key standing for Ctrl. A bit not listed here is dropped, and the round trip's
// shift_state comparison would then fail.
uint16_t sdl_modifiers_for(uint8_t shift_state) {
  uint16_t mod = 0;
  if (shift_state & pc::shift::left_shift) mod |= KMOD_LSHIFT;
  if (shift_state & pc::shift::ctrl) mod |= KMOD_LCTRL;
  if (shift_state & pc::shift::caps_lock) mod |= KMOD_CAPS;
  return mod;
}

TEST(ScancodeTableTest, EveryTableKeyMapsBothWays) {
  int keys = 0;
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const auto scancode = static_cast<SDL_Scancode>(code);
    const std::optional<PcKey> key = host::window::pc_key_for(scancode);
    // Scancodes without a PC key are skipped silently, so a lost table entry shows up only in the
    // count after the loop.
    if (!key) continue;
    ++keys;
    // Two scancodes sharing one PcKey would fail here, since the way back can return only one of
    // them.
    EXPECT_EQ(host::window::scancode_for(*key), scancode) << SDL_GetScancodeName(scancode);
  }
  EXPECT_EQ(keys, 104);  // the 101/102-key keyboard and the three Windows keys
  // Pause has no single entry in the table. The translator deals with it itself: nothing when
  // pressed alone, the break pair with Ctrl.
  EXPECT_FALSE(host::window::pc_key_for(SDL_SCANCODE_PAUSE));
}

// Every printable character and the control keys: the US key that types it
// (keymap), to its SDL scancode, pressed with its shift state, gives the
// same make code and the character back.
TEST(KeyTranslatorTest, EveryCharacterOfTheUsLayoutRoundTrips) {
  for (int c = 1; c < 128; ++c) {
    if (c == 3) continue;  // Ctrl+C is Ctrl+Break
    const pc::KeyEvent typed = pc::key_for_character(static_cast<uint8_t>(c));
    if (typed.scan_code == 0) continue;  // 28..31 and 127: the layout has no key for them
    // The prefix picks between keys that share a make code: 0x1C without one is the main Enter,
    // with E0 the keypad's Enter.
    const std::optional<SDL_Scancode> scancode = host::window::scancode_for(PcKey{typed.scan_code, Prefix::none});
    ASSERT_TRUE(scancode) << c;
    // Each character is typed twice, with Caps Lock off and on. The lock is added to the state the
    // character needs and does not replace it, so 'A' is then typed with both Shift and Caps Lock.
    for (const uint8_t locks : {uint8_t{0}, pc::shift::caps_lock}) {
      KeyTranslator keys;
      const uint8_t state = static_cast<uint8_t>(typed.shift_state | locks);
      const auto events = keys.translate(*scancode, KeyAction::pressed, sdl_modifiers_for(state));
      // This must stop the test when it fails, because the lines below index the first event.
      ASSERT_EQ(events.size(), 1u) << c;
      EXPECT_EQ(events[0].scan_code, typed.scan_code) << c;
      EXPECT_EQ(events[0].shift_state, state) << c;
      const bool letter = std::isalpha(c);
      // Caps Lock swaps the case of letters only: the key and shift state for 'a' give 'A', those
      // for 'A' give 'a', and those for '1' still give '1'.
      const int expected = (letter && locks) ? (std::isupper(c) ? std::tolower(c) : std::toupper(c)) : c;
      EXPECT_EQ(events[0].character, expected) << c << " locks " << int(locks);
    }
  }
}

TEST(KeyTranslatorTest, KeysAndTheirCharacters) {
  // Each row is one press and the event it must give; character 0 means the key types nothing. Up
  // and keypad 8 share 0x48 and differ in the prefix. On the keypad Shift reverses Num Lock: 8
  // types its digit with exactly one of the two, and nothing with both or neither. Ctrl turns A
  // into 1, Enter into 10 and Backspace into 127.
  const struct Case {
    SDL_Scancode scancode;
    uint16_t modifiers;
    uint8_t make_code;
    Prefix prefix;
    uint8_t character;
  } cases[] = {
      {SDL_SCANCODE_UP, no_modifiers, 0x48, Prefix::extended, 0},
      {SDL_SCANCODE_KP_8, no_modifiers, 0x48, Prefix::none, 0},
      {SDL_SCANCODE_KP_8, KMOD_NUM, 0x48, Prefix::none, '8'},
      {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, 0x48, Prefix::none, 0},
      {SDL_SCANCODE_KP_8, KMOD_RSHIFT, 0x48, Prefix::none, '8'},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x53, Prefix::none, '.'},
      {SDL_SCANCODE_DELETE, KMOD_NUM, 0x53, Prefix::extended, 0},
      {SDL_SCANCODE_KP_ENTER, no_modifiers, 0x1C, Prefix::extended, 13},
      {SDL_SCANCODE_KP_DIVIDE, no_modifiers, 0x35, Prefix::extended, '/'},
      {SDL_SCANCODE_KP_MULTIPLY, no_modifiers, 0x37, Prefix::none, '*'},
      {SDL_SCANCODE_KP_MINUS, no_modifiers, 0x4A, Prefix::none, '-'},
      {SDL_SCANCODE_KP_PLUS, no_modifiers, 0x4E, Prefix::none, '+'},
      {SDL_SCANCODE_RCTRL, KMOD_RCTRL, 0x1D, Prefix::extended, 0},
      {SDL_SCANCODE_RALT, KMOD_RALT, 0x38, Prefix::extended, 0},
      {SDL_SCANCODE_PRINTSCREEN, no_modifiers, 0x37, Prefix::extended, 0},
      {SDL_SCANCODE_ESCAPE, KMOD_CAPS, 0x01, Prefix::none, 27},
      {SDL_SCANCODE_F1, no_modifiers, 0x3B, Prefix::none, 0},
      {SDL_SCANCODE_F12, no_modifiers, 0x58, Prefix::none, 0},
      {SDL_SCANCODE_A, KMOD_LALT, 0x1E, Prefix::none, 0},
      {SDL_SCANCODE_A, KMOD_LCTRL, 0x1E, Prefix::none, 1},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 0x1A, Prefix::none, 27},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, 0x1C, Prefix::none, 10},
      {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x0E, Prefix::none, 127},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F, Prefix::none, 0},
      {SDL_SCANCODE_1, KMOD_CAPS, 0x02, Prefix::none, '1'},
      {SDL_SCANCODE_NONUSBACKSLASH, no_modifiers, 0x56, Prefix::none, 0},
  };
  for (const Case& c : cases) {
    // A new translator for each row keeps state such as the Insert toggle from passing between
    // cases.
    KeyTranslator keys;
    const auto events = keys.translate(c.scancode, KeyAction::pressed, c.modifiers);
    ASSERT_EQ(events.size(), 1u) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(events[0].scan_code, c.make_code) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(events[0].prefix, c.prefix) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(events[0].character, c.character) << SDL_GetScancodeName(c.scancode) << " mod " << c.modifiers;
  }
}

TEST(KeyTranslatorTest, ShiftStateByteFromTheModifiersAndLocks) {
  // The two Shift keys have a bit each, while left and right Ctrl share one, as do left and right
  // Alt.
  const struct { uint16_t modifiers; uint8_t state; } cases[] = {
      {KMOD_NONE, 0},
      {KMOD_LSHIFT, pc::shift::left_shift},
      {KMOD_RSHIFT, pc::shift::right_shift},
      {KMOD_LCTRL, pc::shift::ctrl},
      {KMOD_RCTRL, pc::shift::ctrl},
      {KMOD_LALT, pc::shift::alt},
      {KMOD_RALT, pc::shift::alt},
      {KMOD_SCROLL, pc::shift::scroll_lock},
      {KMOD_NUM, pc::shift::num_lock},
      {KMOD_CAPS, pc::shift::caps_lock},
      {KMOD_LSHIFT | KMOD_RSHIFT | KMOD_CAPS | KMOD_NUM,
       pc::shift::left_shift | pc::shift::right_shift | pc::shift::caps_lock | pc::shift::num_lock},
  };
  // No key has gone through this translator, so its Insert bit is still clear and the bytes come
  // from the modifiers alone.
  const KeyTranslator keys;
  for (const auto& c : cases) EXPECT_EQ(keys.shift_state(c.modifiers), c.state) << c.modifiers;
}

TEST(KeyTranslatorTest, ReleasesAreBreakCodesAndRepeatsAreMakes) {
  KeyTranslator keys;
  // The repeat comes without an earlier press and must still give a full make event with its
  // character.
  const auto repeat = keys.translate(SDL_SCANCODE_Q, KeyAction::repeated, no_modifiers);
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_EQ(repeat[0].scan_code, 0x10);
  EXPECT_EQ(repeat[0].character, 'q');
  const auto release = keys.translate(SDL_SCANCODE_Q, KeyAction::released, no_modifiers);
  ASSERT_EQ(release.size(), 1u);
  // A release is the make code with the top bit set: Q's 0x10 becomes 0x90, and the left arrow's
  // 0x4B becomes 0xCB and keeps its E0 prefix.
  EXPECT_EQ(release[0].scan_code, 0x90);
  EXPECT_EQ(release[0].character, 0);
  const auto grey_release = keys.translate(SDL_SCANCODE_LEFT, KeyAction::released, no_modifiers);
  ASSERT_EQ(grey_release.size(), 1u);
  EXPECT_EQ(grey_release[0].scan_code, 0xCB);
  EXPECT_EQ(grey_release[0].prefix, Prefix::extended);
  EXPECT_TRUE(keys.translate(SDL_SCANCODE_PAUSE, KeyAction::pressed, no_modifiers).empty());
}

TEST(KeyTranslatorTest, InsertTogglesOnEachPressNotOnRepeats) {
  KeyTranslator keys;
  // SDL's modifiers passed here are empty, so the bit can come only from what the translator
  // itself remembers. The bit goes on at the first press, stays on through the repeat, the release
  // and the keypad digit, and goes off at the last press.
  auto insert_bit = [&] { return keys.shift_state(no_modifiers) & pc::shift::insert; };
  keys.translate(SDL_SCANCODE_INSERT, KeyAction::pressed, no_modifiers);
  EXPECT_TRUE(insert_bit());
  keys.translate(SDL_SCANCODE_INSERT, KeyAction::repeated, no_modifiers);
  keys.translate(SDL_SCANCODE_INSERT, KeyAction::released, no_modifiers);
  EXPECT_TRUE(insert_bit());
  // The keypad's 0 is Insert while it does not type a digit.
  keys.translate(SDL_SCANCODE_KP_0, KeyAction::pressed, KMOD_NUM);
  EXPECT_TRUE(insert_bit());
  const auto press = keys.translate(SDL_SCANCODE_KP_0, KeyAction::pressed, no_modifiers);
  EXPECT_FALSE(insert_bit());
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0].shift_state & pc::shift::insert, 0);  // the state after the toggle, as the BIOS keeps it
}

TEST(KeyTranslatorTest, CtrlPauseAndCtrlCAreCtrlBreak) {
  for (const SDL_Scancode scancode : {SDL_SCANCODE_PAUSE, SDL_SCANCODE_C}) {
    KeyTranslator keys;
    // Caps Lock is held as well to show that the break's events carry the whole shift state and
    // not just Ctrl.
    const auto events = keys.translate(scancode, KeyAction::pressed, KMOD_LCTRL | KMOD_CAPS);
    ASSERT_EQ(events.size(), 2u);
    // Ctrl+Break arrives as a press and a release of the Scroll Lock code together, both from the
    // one key press.
    EXPECT_EQ(events[0].scan_code, pc::scan::scroll_lock);
    EXPECT_EQ(events[0].shift_state, pc::shift::ctrl | pc::shift::caps_lock);
    EXPECT_EQ(events[1].scan_code, pc::scan::scroll_lock | pc::scan::release_bit);
    // The key's own release belongs to the break and is not sent.
    EXPECT_TRUE(keys.translate(scancode, KeyAction::released, KMOD_LCTRL).empty());
  }
  KeyTranslator keys;
  // With Alt added the key is an ordinary C again: one event with its own make code, 0x2E, and no
  // break.
  const auto ctrl_alt_c = keys.translate(SDL_SCANCODE_C, KeyAction::pressed, KMOD_LCTRL | KMOD_LALT);
  ASSERT_EQ(ctrl_alt_c.size(), 1u);
  EXPECT_EQ(ctrl_alt_c[0].scan_code, 0x2E);
}

}  // namespace
