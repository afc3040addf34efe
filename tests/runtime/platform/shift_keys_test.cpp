// The shift and lock keys reach the keyboard hook but leave no key in the
// BIOS buffer; the keys beside them do.
#include <gtest/gtest.h>

#include "runtime/platform/keyboard.h"

namespace {

TEST(ShiftKeysTest, ShiftCtrlAltAndTheLocksStoreNoKey) {
  const struct { uint8_t scan_code; pc::KeyEvent::Prefix prefix; bool stored; } cases[] = {
      {0x2A, pc::KeyEvent::Prefix::none, false},      // left Shift
      {0x36, pc::KeyEvent::Prefix::none, false},      // right Shift
      {0x1D, pc::KeyEvent::Prefix::none, false},      // Ctrl
      {0x1D, pc::KeyEvent::Prefix::extended, false},  // right Ctrl
      {0x38, pc::KeyEvent::Prefix::none, false},      // Alt
      {0x38, pc::KeyEvent::Prefix::extended, false},  // right Alt
      {0x3A, pc::KeyEvent::Prefix::none, false},      // Caps Lock
      {0x45, pc::KeyEvent::Prefix::none, false},      // Num Lock
      {0x46, pc::KeyEvent::Prefix::none, false},      // Scroll Lock
      {0x52, pc::KeyEvent::Prefix::extended, true},   // Insert
      {0x1C, pc::KeyEvent::Prefix::none, true},       // Enter
      {0x3B, pc::KeyEvent::Prefix::none, true},       // F1
  };
  for (const auto& c : cases) {
    pc::Keyboard keyboard;
    keyboard.deliver(pc::KeyEvent{c.scan_code, 0, 0, c.prefix});
    EXPECT_EQ(keyboard.key_available(), c.stored) << int(c.scan_code);
  }
}

}  // namespace
