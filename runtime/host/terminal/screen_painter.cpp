// Painting works cell by cell against the copy of what the terminal shows:
// a changed cell costs a cursor move (skipped when the terminal's cursor is
// already there, as after the previous cell), a colour change when the pen
// differs, and its glyph. The terminal's cursor is hidden while cells are
// drawn and put back where the PC cursor is at the end of every paint.
#include "runtime/host/terminal/screen_painter.h"

#include <algorithm>
#include <charconv>

#include "runtime/host/cp437.h"

namespace host {

namespace {

void append_number(std::string& out, int value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_rgb(std::string& out, std::string_view introducer, Rgb colour) {
  out += introducer;
  append_number(out, colour.red);
  out += ';';
  append_number(out, colour.green);
  out += ';';
  append_number(out, colour.blue);
}

// Whether a cell shows anything: a visible glyph or a coloured background.
bool shows_something(const pc::Video& video, int row, int column) {
  const pc::TextCell& cell = video.cell(row, column);
  const bool blank_glyph = cell.character == 0x00 || cell.character == ' ' || cell.character == 0xFF;
  return !blank_glyph || resolve_colours(cell.attribute, video.palette()).background != Rgb{};
}

bool row_shows_something(const pc::Video& video, int row) {
  for (int column = 0; column < pc::text_columns; ++column)
    if (shows_something(video, row, column)) return true;
  return false;
}

}  // namespace

ScreenPainter::ScreenPainter(int top_row, int rows, int columns) : top_row_(top_row), rows_(rows), columns_(columns) {}

ScreenPainter::ShownCell ScreenPainter::look_of(const pc::Video& video, int row, int column) {
  const pc::TextCell& cell = video.cell(row, column);
  return ShownCell{cell.character, resolve_colours(cell.attribute, video.palette()), true};
}

void ScreenPainter::assume_shown(const pc::Video& video) {
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) shown(row, column) = look_of(video, row, column);
}

void ScreenPainter::forget() {
  for (ShownCell& cell : shown_) cell.known = false;
  cursor_at_.reset();
}

void ScreenPainter::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  top_row_ = std::max(0, std::min(top_row_, rows_ - pc::text_rows));
  forget();
}

int ScreenPainter::visible_rows() const { return std::clamp(rows_ - top_row_, 0, pc::text_rows); }

int ScreenPainter::visible_columns() const { return std::clamp(columns_, 0, pc::text_columns); }

void ScreenPainter::move_to(int terminal_row, int column, std::string& out) {
  if (cursor_at_ == std::pair{terminal_row, column}) return;
  out += "\x1b[";
  append_number(out, terminal_row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
  cursor_at_ = std::pair{terminal_row, column};
}

void ScreenPainter::set_pen(const CellColours& colours, std::string& out) {
  if (pen_ == colours) return;
  std::string parameters;
  auto add = [&parameters](auto&& part) {
    if (!parameters.empty()) parameters += ';';
    parameters += part;
  };
  const bool blinking = pen_ && pen_->blink;
  if (colours.blink != blinking) add(colours.blink ? "5" : "25");
  if (!pen_ || pen_->foreground != colours.foreground) {
    std::string part;
    append_rgb(part, "38;2;", colours.foreground);
    add(part);
  }
  if (!pen_ || pen_->background != colours.background) {
    std::string part;
    append_rgb(part, "48;2;", colours.background);
    add(part);
  }
  out += "\x1b[";
  out += parameters;
  out += 'm';
  pen_ = colours;
}

void ScreenPainter::reset_pen(std::string& out) {
  out += "\x1b[0m";
  pen_.reset();
}

void ScreenPainter::show_cursor(bool visible, std::string& out) {
  if (cursor_shown_ == visible) return;
  out += visible ? "\x1b[?25h" : "\x1b[?25l";
  cursor_shown_ = visible;
}

ScreenPainter::CursorStyle ScreenPainter::style_of(pc::CursorShape shape) {
  // Scan lines count 0..7 in the colour modes' numbering, 0..13 or 0..15
  // on EGA and VGA character cells; the cursor is a block when it covers at
  // least half the cell.
  const int start = shape.start_line & 0x1F;
  const int end = shape.end_line & 0x1F;
  const int cell_lines = end < 8 ? 8 : 16;
  const int covered = start <= end ? end - start + 1 : cell_lines;
  return covered * 2 >= cell_lines ? CursorStyle::block : CursorStyle::underline;
}

void ScreenPainter::paint_row(const pc::Video& video, int row, std::string& out) {
  if (row >= visible_rows()) return;
  const int columns = visible_columns();
  for (int column = 0; column < columns; ++column) {
    const ShownCell look = look_of(video, row, column);
    ShownCell& cell = shown(row, column);
    if (cell == look) continue;
    show_cursor(false, out);
    move_to(top_row_ + row, column, out);
    set_pen(look.colours, out);
    append_glyph(out, look.character);
    cell = look;
    // After the terminal's last column its cursor waits to wrap: unknown.
    if (column + 1 < columns_)
      cursor_at_ = std::pair{top_row_ + row, column + 1};
    else
      cursor_at_.reset();
  }
}

void ScreenPainter::paint(const pc::Video& video, std::string& out) {
  for (int row = 0; row < pc::text_rows; ++row) paint_row(video, row, out);
  if (!video.cursor_visible() || visible_rows() == 0 || visible_columns() == 0) {
    show_cursor(false, out);
    return;
  }
  const CursorStyle style = style_of(video.cursor_shape());
  if (style_sent_ != style) {
    // DECSCUSR: 1 is a blinking block, 3 a blinking underline.
    out += style == CursorStyle::block ? "\x1b[1 q" : "\x1b[3 q";
    style_sent_ = style;
  }
  move_to(top_row_ + std::min(video.cursor_row(), visible_rows() - 1),
          std::min(video.cursor_column(), visible_columns() - 1), out);
  show_cursor(true, out);
}

void ScreenPainter::scroll_up(const pc::Video& video, int top, int bottom, std::string& out) {
  paint_row(video, top, out);
  const int first = top == 0 ? 0 : top_row_ + top;
  const int last = std::min(top_row_ + bottom, rows_ - 1);
  if (last > first) {
    // A new line takes the pen's background on many terminals: plain first.
    reset_pen(out);
    if (first == 0 && last == rows_ - 1) {
      move_to(last, 0, out);
      out += '\n';
    } else {
      // DECSTBM limits the scroll to the rows; setting and resetting it
      // moves the cursor home.
      out += "\x1b[";
      append_number(out, first + 1);
      out += ';';
      append_number(out, last + 1);
      out += 'r';
      cursor_at_ = std::pair{0, 0};
      move_to(last, 0, out);
      out += "\n\x1b[r";
      cursor_at_ = std::pair{0, 0};
    }
  }
  std::copy(shown_.begin() + (top + 1) * pc::text_columns, shown_.begin() + (bottom + 1) * pc::text_columns,
            shown_.begin() + top * pc::text_columns);
  for (int column = 0; column < pc::text_columns; ++column) shown(bottom, column).known = false;
}

void ScreenPainter::finish(const pc::Video& video, std::string& out) {
  paint(video, out);
  int row = video.cursor_row();
  if (row_shows_something(video, row)) ++row;
  for (int r = row; r < pc::text_rows; ++r)
    if (row_shows_something(video, r)) row = r + 1;
  reset_pen(out);
  const int terminal_row = top_row_ + row;
  if (terminal_row < rows_) {
    move_to(terminal_row, 0, out);
  } else {
    move_to(rows_ - 1, 0, out);
    out += '\n';
  }
  show_cursor(true, out);
  if (style_sent_) {
    out += "\x1b[0 q";  // DECSCUSR 0: the terminal's own cursor shape
    style_sent_.reset();
  }
}

}  // namespace host
