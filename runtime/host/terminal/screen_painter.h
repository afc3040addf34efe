// The PC's text screen painted into a terminal. The painter keeps a copy of
// what it believes each terminal cell shows (character byte and resolved
// colours) and, when asked, appends to a byte buffer exactly the escape
// sequences that bring the terminal up to date with video memory: only
// changed cells are drawn, and because colours are compared after the
// palette lookup, a palette change redraws every cell of that attribute.
// It writes nothing itself, so it can be tested on a string.
//
// Where the PC screen lies in the terminal: the 80 columns from the left of
// the 25 rows starting at terminal row `top_row`. A PC scroll scrolls the
// terminal rows from the top of the terminal (or of the PC screen, for a
// window that does not start at PC row 0) down to the PC screen's bottom,
// with the terminal's own line feed, so that the lines above move up with
// it into the terminal's scrollback, as lines do when a shell prints.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "runtime/host/terminal/colours.h"
#include "runtime/platform/video.h"

namespace host {

class ScreenPainter {
 public:
  // The PC screen starts at `top_row` of a terminal of `rows` x `columns`.
  ScreenPainter(int top_row, int rows, int columns);

  // Believes the terminal shows what `video` holds now (nothing is drawn
  // for cells that keep these contents).
  void assume_shown(const pc::Video& video);
  // Forgets what the terminal shows: every cell is drawn next time.
  void forget();
  // The terminal now has `rows` x `columns`; the PC screen keeps its top
  // row if it still fits, and every cell is drawn next time.
  void resize(int rows, int columns);

  // Appends what brings the terminal up to date with `video`: the changed
  // cells, then the cursor (position, visibility, shape).
  void paint(const pc::Video& video, std::string& out);
  // Video rows top..bottom are about to scroll up by one: draws row `top`
  // as it is, then scrolls the terminal the same way.
  void scroll_up(const pc::Video& video, int top, int bottom, std::string& out);
  // The program is over: draws the last changes and leaves the terminal's
  // cursor at the start of a fresh line below what the screen shows, with
  // plain colours, a visible cursor and the terminal's own cursor shape.
  void finish(const pc::Video& video, std::string& out);

  // The terminal row of the PC screen's first row.
  int top_row() const { return top_row_; }

 private:
  // What a terminal cell shows, as far as the painter knows.
  struct ShownCell {
    uint8_t character = ' ';
    CellColours colours;
    bool known = false;
    bool operator==(const ShownCell&) const = default;
  };
  enum class CursorStyle : uint8_t { underline, block };

  static ShownCell look_of(const pc::Video& video, int row, int column);
  ShownCell& shown(int row, int column) { return shown_[row * pc::text_columns + column]; }
  int visible_rows() const;
  int visible_columns() const;
  void paint_row(const pc::Video& video, int row, std::string& out);
  void move_to(int terminal_row, int column, std::string& out);
  void set_pen(const CellColours& colours, std::string& out);
  void reset_pen(std::string& out);
  void show_cursor(bool visible, std::string& out);
  static CursorStyle style_of(pc::CursorShape shape);

  int top_row_;
  int rows_;
  int columns_;
  std::array<ShownCell, pc::text_columns * pc::text_rows> shown_{};
  // The terminal's colours as last set; none after a reset (its defaults).
  std::optional<CellColours> pen_;
  // Where the terminal's cursor is, when known (row in terminal rows).
  std::optional<std::pair<int, int>> cursor_at_;
  bool cursor_shown_ = true;
  std::optional<CursorStyle> style_sent_;
};

}  // namespace host
