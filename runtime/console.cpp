// Console text output. The write path follows the adapter: characters are
// stored into text memory at the cursor cell (on the graphics screen, drawn
// by the BIOS write-character service); a scroll is the BIOS scroll
// service over the window. The deferred wrap keeps the bottom-right cell
// from being lost to an early scroll: filling it leaves column 0, and only
// the next write or line end scrolls.
#include "runtime/console.h"

#include "runtime/errors.h"
#include "runtime/program.h"

namespace rt {

namespace {

Console state;

pc::Video& video() { return machine().video(); }

// Stores one byte with the text attribute at a 1-based cell of `v`.
void store(pc::Video& v, int row, int column, uint8_t character) {
  if (v.in_text_mode()) [[likely]]
    v.cell(row - 1, column - 1) = pc::TextCell{character, state.text_attribute};
  else
    v.write_graphics_character(row - 1, column - 1, character, state.text_attribute);
}

// Writes one byte at the cursor and advances, wrapping and scrolling.
// `more_follow` says whether further bytes of the same string come after it.
void put_byte(pc::Video& v, uint8_t byte, bool more_follow) {
  store(v, state.row, state.column, byte);
  ++state.column;
  if (state.column <= state.right) return;
  if (state.row < state.bottom) {
    ++state.row;
    state.column = state.left;
  } else if (more_follow) {
    scroll_window();
  } else {
    state.column = 0;
  }
}

}  // namespace

Console& console() { return state; }

void load_console_from_bios() {
  const pc::Video& v = video();
  state = Console{};
  state.row = v.cursor_row() + 1;
  state.column = v.cursor_column() + 1;
  state.bottom = v.rows_minus_one() == 0 ? pc::text_rows : v.rows_minus_one() + 1;
  state.right = pc::text_columns;
  state.cursor_shape = v.cursor_shape();
  state.cursor_suppressed = !v.cursor_visible();
  state.start_mode = v.mode();
}

void store_character(int row, int column, uint8_t character) { store(video(), row, column, character); }

void place_hardware_cursor() {
  const int column = state.column == 0 ? state.left : state.column;
  video().set_cursor_position(state.row - 1, column - 1);
}

void scroll_window() {
  // The graphics screen's text area scrolls in colour 0, like the rest of
  // its cells.
  pc::Video& v = video();
  v.scroll_up(state.top - 1, state.bottom - 1, v.in_text_mode() ? state.text_attribute : 0);
  state.row = state.bottom;
  state.column = state.left;
}

void write_characters(std::string_view text) {
  if (text.empty()) return;
  pc::Video& v = video();
  if (!state.cursor_suppressed) v.set_cursor_visible(false);
  if (state.column == 0) scroll_window();
  for (size_t i = 0; i < text.size(); ++i) put_byte(v, static_cast<uint8_t>(text[i]), i + 1 < text.size());
  place_hardware_cursor();
  if (!state.cursor_suppressed) {
    v.set_cursor_shape(state.cursor_shape);
    v.set_cursor_visible(true);
  }
  v.present(pc::Display::Urgency::passing);
}

void end_line() {
  if (state.column == 0) scroll_window();
  state.column = state.left;
  if (state.row < state.bottom)
    ++state.row;
  else
    scroll_window();
  place_hardware_cursor();
  video().present(pc::Display::Urgency::passing);
}

void clear_screen() {
  for (int row = state.top; row <= state.bottom; ++row)
    for (int column = state.left; column <= state.right; ++column) store_character(row, column, ' ');
  state.row = state.top;
  state.column = state.left;
  place_hardware_cursor();
  video().present(pc::Display::Urgency::passing);
}

void set_cursor(int16 row, int16 column) {
  if (row < state.top || row > state.bottom || column < state.left || column > state.right)
    raise_run_error(error_code::illegal_function_call);
  state.row = row;
  state.column = column;
  place_hardware_cursor();
}

namespace {

// The fit rule: an item that would pass the right column, and fits on a
// line of its own, starts on a new line. In the deferred wrap the write
// itself scrolls.
void fit(size_t length) {
  if (state.column == 0) return;
  const size_t line_width = static_cast<size_t>(state.right - state.left + 1);
  if (static_cast<size_t>(state.column) + length - 1 > static_cast<size_t>(state.right) && length <= line_width)
    end_line();
}

}  // namespace

void print_text(std::string_view text) {
  act_on_break_request();
  fit(text.size());
  write_characters(text);
}

void print_number(float80 value, DigitBudget budget) {
  act_on_break_request();
  raise_deferred_error();
  const std::string text = plain_rendering(value, budget);
  fit(text.size());
  write_characters(text);
}

void print_integer(int64 value) {
  act_on_break_request();
  raise_deferred_error();
  const std::string text = integer_rendering(value);
  fit(text.size());
  write_characters(text);
}

}  // namespace rt
