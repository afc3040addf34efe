// The console: the text screen, the text cursor and the text attribute, and
// the operations that write items, end lines, scroll, clear and place the
// cursor. All text goes through one character-writing path, which stores
// bytes straight into the adapter's text memory (every byte is a glyph,
// never a control code) and handles the deferred wrap at the bottom-right
// cell.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/format.h"
#include "runtime/numbers.h"
#include "runtime/platform/video.h"

namespace rt {

// The console state; one instance, read from the BIOS at program start.
struct Console {
  // Cursor row of the next character (1-based).
  int row = 1;
  // Cursor column of the next character (1-based); 0 is the deferred wrap:
  // the bottom-right cell was just filled and its scroll has not happened.
  int column = 1;
  // The text window (1-based, inclusive); the whole screen throughout.
  int top = 1, left = 1, bottom = pc::text_rows, right = pc::text_columns;
  // Attribute byte written with every character.
  uint8_t text_attribute = 0x07;
  // Cursor shape saved at start, and whether the hardware cursor is
  // suppressed (it was off at start).
  pc::CursorShape cursor_shape{};
  bool cursor_suppressed = false;
  // The video mode found at start.
  uint8_t start_mode = pc::mode_text_80x25;
};

// The console state.
Console& console();

// Reads the console state from the BIOS (program start, and after the fatal
// path restored the start-up mode).
void load_console_from_bios();

// Fills the window with blanks in the text attribute; cursor to top-left.
void clear_screen();
// Moves the cursor; a row or column outside the window is run-time error 5.
void set_cursor(int16 row, int16 column);
// Writes a text item: break request, fit rule, then the characters.
void print_text(std::string_view text);
// Writes a number item in the plain rendering: break request, deferred
// error, fit rule, then the characters.
void print_number(float80 value, DigitBudget budget);
// Writes an integer item with every digit (integer_rendering): break
// request, deferred error, fit rule, then the characters.
void print_integer(int64 value);
// New line: carriage return and line feed, scrolling at the bottom.
void end_line();

// The character-writing path alone (no fit rule, no break request): the
// prompt and echo of line input and the error line use it.
void write_characters(std::string_view text);
// Stores one character with the text attribute at a 1-based cell, without
// moving the cursor (line input erases with it).
void store_character(int row, int column, uint8_t character);
// Moves the hardware cursor to the console cursor (the left column of the
// bottom row in the deferred wrap).
void place_hardware_cursor();
// Scrolls the window up one row; the cursor goes to (bottom, left).
void scroll_window();

}  // namespace rt
