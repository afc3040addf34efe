// Console text output. The write path follows the adapter: characters are
// stored into text memory at the cursor cell (on the graphics screen, drawn
// by the BIOS write-character service); a scroll is the BIOS scroll
// service over the window. The deferred wrap keeps the bottom-right cell
// from being lost to an early scroll: filling it leaves column 0, and only
// the next write or line end scrolls.
#include "runtime/console.h"

#include <algorithm>

#include "runtime/errors.h"
#include "runtime/program.h"

namespace rt {

namespace {

Console state;

pc::Video& video() { return machine().video(); }

// Writes the first bytes of `text` from the cursor on, as many as fit on
// the cursor's row, and advances past them, wrapping and scrolling when
// more bytes follow; returns how many it wrote. The cursor is in the
// window (not in the deferred wrap).
size_t put_row(pc::Video& v, std::string_view text) {
  const size_t count = std::min(text.size(), static_cast<size_t>(state.right - state.column + 1));
  const int row = state.row - 1;
  const int first = state.column - 1;
  const uint8_t attribute = state.text_attribute;
  if (v.in_text_mode()) [[likely]] {
    pc::TextCell* cells = &v.cell(row, first);  // a row's cells lie together
    for (size_t i = 0; i < count; ++i) cells[i] = pc::TextCell{static_cast<uint8_t>(text[i]), attribute};
  } else {
    for (size_t i = 0; i < count; ++i)
      v.write_graphics_character(row, first + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
  }
  state.column += static_cast<int>(count);
  if (state.column <= state.right) return count;
  if (state.row < state.bottom) {
    ++state.row;
    state.column = state.left;
  } else if (count < text.size()) {
    scroll_window();
  } else {
    state.column = 0;
  }
  return count;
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

void store_character(int row, int column, uint8_t character) {
  pc::Video& v = video();
  if (v.in_text_mode()) [[likely]]
    v.cell(row - 1, column - 1) = pc::TextCell{character, state.text_attribute};
  else
    v.write_graphics_character(row - 1, column - 1, character, state.text_attribute);
}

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
  for (std::string_view rest = text; !rest.empty();) rest.remove_prefix(put_row(v, rest));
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

// A number item: the break request and a stored deferred error come before
// `render` (whose own error, if any, is raised after them), then the fit
// rule and the characters.
template <typename Render>
void print_number_item(Render render) {
  act_on_break_request();
  raise_deferred_error();
  const std::string text = render();
  fit(text.size());
  write_characters(text);
}

}  // namespace

void print_text(std::string_view text) {
  act_on_break_request();
  fit(text.size());
  write_characters(text);
}

void print_number(float80 value, DigitBudget budget) {
  print_number_item([&] { return plain_rendering(value, budget); });
}

void print_integer(int64 value) {
  print_number_item([&] { return integer_rendering(value); });
}

}  // namespace rt
