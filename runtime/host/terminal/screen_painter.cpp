// Painting works cell by cell against the copy of what the terminal shows:
// a changed cell costs a cursor move (skipped when the terminal's cursor is
// already there, as after the previous cell), a rendition change when the
// pen differs, and its glyph. The terminal's cursor is hidden while cells
// are drawn and put back where the PC cursor is at the end of every paint.
#include "runtime/host/terminal/screen_painter.h"

#include <algorithm>

#include "runtime/host/cp437.h"
#include "runtime/host/terminal/escape_text.h"

namespace host {

namespace {

bool blank_glyph(uint8_t character) { return character == 0x00 || character == ' ' || character == 0xFF; }

}  // namespace

ScreenPainter::ScreenPainter(int top_row, int rows, int columns, ColourDepth depth)
    : top_row_(top_row), rows_(rows), columns_(columns), depth_(depth) {}

int ScreenPainter::top_row_for(int cursor_row, int rows) {
  if (rows < pc::text_rows) return rows - pc::text_rows;
  return std::max(0, cursor_row - (pc::text_rows - 1));
}

ScreenPainter::ShownCell ScreenPainter::look_of(const pc::Video& video, int row, int column) {
  const pc::TextCell& cell = video.cell(row, column);
  return ShownCell{cell.character, resolve_colours(cell.attribute, video.palette()), true};
}

void ScreenPainter::assume_shown(const pc::Video& video) {
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) shown(row, column) = look_of(video, row, column);
  shell_rows_.fill(false);
  cursor_row_ = video.cursor_row();
}

void ScreenPainter::take_over(const pc::Video& video) {
  assume_shown(video);
  const int start = video.cursor_row() * pc::text_columns + video.cursor_column();
  for (int row = 0; row <= video.cursor_row(); ++row) shell_rows_[row] = true;
  for (size_t cell = static_cast<size_t>(start); cell < shown_.size(); ++cell) shown_[cell].known = false;
}

void ScreenPainter::forget() {
  for (ShownCell& cell : shown_) cell.known = false;
  shell_rows_.fill(false);
  cursor_at_.reset();
}

void ScreenPainter::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // Within the rows the PC screen may take: from all of it below the top
  // to its bottom rows only; the cursor is followed at the next paint.
  top_row_ = std::clamp(top_row_, std::min(0, rows_ - pc::text_rows), std::max(0, rows_ - pc::text_rows));
  redraw_all();
}

void ScreenPainter::redraw_all() {
  forget();
  pen_known_ = false;
  cursor_shown_.reset();
  style_sent_.reset();
  surroundings_owed_ = true;
}

int ScreenPainter::visible_columns() const { return std::clamp(columns_, 0, pc::text_columns); }

// Whether a row shows anything: a visible glyph or a coloured background.
bool ScreenPainter::row_shows_something(int row) const {
  if (!row_visible(row)) return false;
  for (int column = 0; column < visible_columns(); ++column) {
    const ShownCell& cell = shown(row, column);
    if (cell.known && (!blank_glyph(cell.character) || cell.colours.background != Rgb{})) return true;
  }
  return false;
}

void ScreenPainter::follow_cursor(int cursor_row) {
  if (rows_ >= pc::text_rows || rows_ <= 0) return;
  const int first_shown = -top_row_;
  const int last_shown = first_shown + rows_ - 1;
  if (cursor_row < first_shown)
    top_row_ = -cursor_row;
  else if (cursor_row > last_shown)
    top_row_ = rows_ - 1 - cursor_row;
  else
    return;
  forget();
}

void ScreenPainter::reset_surroundings(std::string& out) {
  surroundings_owed_ = false;
  reset_pen(out);
  if (columns_ > pc::text_columns)
    for (int row = 0; row < pc::text_rows; ++row) {
      if (!row_visible(row)) continue;
      move_to(top_row_ + row, pc::text_columns, out);
      out += "\x1b[K";
    }
  if (top_row_ + pc::text_rows < rows_) {
    move_to(top_row_ + pc::text_rows, 0, out);
    out += "\x1b[J";
  }
}

void ScreenPainter::move_to(int terminal_row, int column, std::string& out) {
  if (cursor_at_ == std::pair{terminal_row, column}) return;
  append_cursor_position(out, terminal_row, column);
  cursor_at_ = std::pair{terminal_row, column};
}

void ScreenPainter::set_pen(const CellColours& colours, std::string& out) {
  if (!pen_known_) reset_pen(out);
  const Rendition rendition = rendition_of(colours, depth_);
  append_rendition_change(out, pen_, rendition, depth_);
  pen_ = rendition;
}

void ScreenPainter::reset_pen(std::string& out) {
  out += "\x1b[0m";
  pen_.reset();
  pen_known_ = true;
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
  if (!row_visible(row)) return;
  const int columns = visible_columns();
  if (shell_rows_[row]) {
    // The first write in a row of the shell's text draws the whole row.
    bool written = false;
    for (int column = 0; column < columns && !written; ++column)
      written = shown(row, column).known && shown(row, column) != look_of(video, row, column);
    if (written) {
      for (int column = 0; column < pc::text_columns; ++column) shown(row, column).known = false;
      shell_rows_[row] = false;
    }
  }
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
  cursor_row_ = video.cursor_row();
  follow_cursor(cursor_row_);
  if (surroundings_owed_) reset_surroundings(out);
  for (int row = 0; row < pc::text_rows; ++row) paint_row(video, row, out);
  if (!video.cursor_visible() || !row_visible(cursor_row_) || visible_columns() == 0) {
    show_cursor(false, out);
    return;
  }
  const CursorStyle style = style_of(video.cursor_shape());
  if (style_sent_ != style) {
    // DECSCUSR: 1 is a blinking block, 3 a blinking underline.
    out += style == CursorStyle::block ? "\x1b[1 q" : "\x1b[3 q";
    style_sent_ = style;
  }
  move_to(top_row_ + cursor_row_, std::min(video.cursor_column(), visible_columns() - 1), out);
  show_cursor(true, out);
}

void ScreenPainter::scroll_up(const pc::Video& video, int top, int bottom, std::string& out) {
  // The highest row of the window that the terminal shows leaves it.
  paint_row(video, std::max(top, -top_row_), out);
  const int first = top == 0 ? 0 : std::max(0, top_row_ + top);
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
  std::copy(shell_rows_.begin() + top + 1, shell_rows_.begin() + bottom + 1, shell_rows_.begin() + top);
  shell_rows_[bottom] = false;
  for (int column = 0; column < pc::text_columns; ++column) shown(bottom, column).known = false;
  if (last <= first)
    for (int row = top; row <= bottom; ++row)
      for (int column = 0; column < pc::text_columns; ++column) shown(row, column).known = false;
}

void ScreenPainter::erase_from(int terminal_row, std::string& out) {
  move_to(terminal_row, 0, out);
  if (terminal_row > 0) {
    out += "\x1b[J";
    return;
  }
  // From the top-left cell an erase to the end clears the whole screen,
  // which tmux copies into its scrollback as blank lines (a blank PC screen
  // would land between the shell's earlier lines and its prompt): the first
  // row is erased on its own, the rest from the row below.
  out += "\x1b[2K";
  if (rows_ > 1) {
    move_to(1, 0, out);
    out += "\x1b[J";
    move_to(0, 0, out);
  }
}

void ScreenPainter::finish(const pc::Video& video, std::string& out) {
  paint(video, out);
  hand_back(out);
}

void ScreenPainter::hand_back(std::string& out) {
  int row = cursor_row_;
  if (row_shows_something(row)) ++row;
  for (int r = row; r < pc::text_rows; ++r)
    if (row_shows_something(r)) row = r + 1;
  reset_pen(out);
  const int terminal_row = std::max(0, top_row_ + row);
  if (terminal_row < rows_) {
    // The blank rows below keep no PC background for the shell's lines.
    erase_from(terminal_row, out);
    for (int r = std::max(row, 0); r < pc::text_rows; ++r)
      for (int column = 0; column < pc::text_columns; ++column) shown(r, column).known = false;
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
