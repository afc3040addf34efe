// The line editor works on the console state directly: the echo goes
// through the character-writing path (wrap and scroll, no fit rule) and an
// erase steps the console cursor back one cell, across a row boundary if it
// must, so the screen always shows what the buffer holds. Keys come from the
// BIOS buffer one at a time; the only wait is Machine::wait_until, woken by
// a key or by the break request.
#include "runtime/input.h"

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/parse_number.h"
#include "runtime/program.h"

namespace rt {

namespace {

LineBuffer buffer;

// Character codes the editor acts on.
constexpr uint8_t enter_character = 13;
constexpr uint8_t backspace_character = 8;
constexpr uint8_t escape_character = 27;

// Shows the hardware cursor at the console cursor while a line is edited
// (the echo leaves it as it finds it); a cursor that was suppressed is
// switched off again afterwards. The end of the program restores it too.
class CursorShownDuringInput {
 public:
  CursorShownDuringInput() {
    place_hardware_cursor();
    machine().video().set_cursor_shape(console().cursor_shape);
    machine().video().set_cursor_visible(true);
  }
  ~CursorShownDuringInput() {
    if (console().cursor_suppressed) machine().video().set_cursor_visible(false);
  }
  CursorShownDuringInput(const CursorShownDuringInput&) = delete;
  CursorShownDuringInput& operator=(const CursorShownDuringInput&) = delete;
};

// Without the enhanced keyboard services the BIOS reads keys with function
// 00h, which does not report the keys that only the enhanced keyboard has.
bool reported_by_bios(const pc::BiosKey& key) {
  if (hardware().enhanced_keyboard) return true;
  return key.scan_code != pc::scan::f11 && key.scan_code != pc::scan::f12;
}

// The character code of a key as the editor sees it: the grey keys of the
// enhanced keyboard report the prefix E0h as their character, which counts
// as no character (a typed E0h, entered on the keypad, has scan code 0).
uint8_t editor_character(const pc::BiosKey& key) {
  if (key.character == pc::scan::extended_prefix && key.scan_code != 0) return 0;
  return key.character;
}

// Waits for the next key; a Ctrl+Break during the wait ends the program.
pc::BiosKey wait_for_key() {
  pc::Keyboard& keyboard = machine().keyboard();
  keyboard.demand_keys(pc::KeyDemand::read);
  // A key typed ahead is taken without a wait; the break request is
  // acted on before every key all the same.
  for (;;) {
    act_on_break_request();
    if (const std::optional<pc::BiosKey> key = keyboard.take_key()) {
      if (reported_by_bios(*key)) return *key;
      continue;
    }
    machine().wait_until([&keyboard] { return keyboard.key_available() || break_request.load(); });
  }
}

// Erases the character before the cursor on the screen: the cursor moves
// back one cell (from the left column to the right column of the row above;
// from the deferred wrap onto the bottom-right cell), a blank is stored there
// and the cursor stays on it. At the upper-left corner of the window nothing
// happens and false is returned.
bool erase_before_cursor() {
  Console& con = console();
  if (con.column == 0) {
    con.column = con.right;
  } else if (con.column > con.left) {
    --con.column;
  } else if (con.row > con.top) {
    --con.row;
    con.column = con.right;
  } else {
    return false;
  }
  store_character(con.row, con.column, ' ');
  place_hardware_cursor();
  return true;
}

// Removes the last typed character from the buffer and the screen.
void erase_last_character() {
  if (buffer.length > 0 && erase_before_cursor()) --buffer.length;
}

// Stores a typed character and echoes it; a full buffer ignores it.
void append_character(uint8_t character) {
  if (buffer.length == LineBuffer::capacity) return;
  buffer.bytes[static_cast<size_t>(buffer.length++)] = character;
  const char echo = static_cast<char>(character);
  write_characters(std::string_view(&echo, 1));
}

}  // namespace

LineBuffer& line_buffer() { return buffer; }

void read_line() {
  buffer.length = 0;
  buffer.position = 0;
  const CursorShownDuringInput cursor;
  for (;;) {
    const pc::BiosKey key = wait_for_key();
    const uint8_t character = editor_character(key);
    if (character == enter_character) break;
    if (character == backspace_character || (character == 0 && key.scan_code == pc::scan::left)) {
      erase_last_character();
    } else if (character == escape_character) {
      int remaining = buffer.length;
      while (remaining-- > 0) erase_last_character();
    } else {
      append_character(character);
    }
  }
  buffer.bytes[static_cast<size_t>(buffer.length)] = 0;
}

float80 input_number(std::string_view prompt, QuestionMark question_mark, LineEnd line_end) {
  write_characters(prompt);
  if (question_mark == QuestionMark::shown) write_characters("? ");
  read_line();
  if (line_end == LineEnd::after_enter) end_line();
  size_t position = 0;
  const float80 value = parse_number(buffer.text(), position);
  buffer.position = static_cast<int>(position);
  return value;
}

}  // namespace rt
