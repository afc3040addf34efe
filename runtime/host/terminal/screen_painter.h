// The PC's text screen painted into a terminal. The painter keeps a copy of
// what it believes each terminal cell shows (character byte and resolved
// colours) and, when asked, appends to a byte buffer exactly the escape
// sequences that bring the terminal up to date with video memory: only
// changed cells are drawn, and because colours are compared after the
// palette lookup, a palette change redraws every cell of that attribute.
// It writes nothing itself, so it can be tested on a string.
//
// Where the PC screen lies in the terminal: PC row r is terminal row
// `top_row + r`, in the 80 columns from the left. In a terminal of 25 rows
// or more the whole PC screen shows (top_row >= 0). In a shorter one only
// some rows show (top_row < 0): the bottom ones at first, and whenever the
// PC cursor leaves the rows shown they move just far enough to show it
// again, so the row being typed on is always in sight.
//
// A PC scroll scrolls the terminal rows from the top of the terminal (or of
// the PC screen, for a window that does not start at PC row 0) down to the
// PC screen's bottom, with the terminal's own line feed, so that the lines
// above move up with it into the terminal's scrollback, as lines do when a
// shell prints.
//
// Every cell of the PC screen that is drawn gets the PC's background, blank
// ones too, so the screen looks whole on a terminal of any background;
// what lies outside the PC screen keeps the terminal's own colours.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "runtime/host/terminal/colours.h"
#include "runtime/host/terminal/rendition.h"
#include "runtime/platform/video.h"

namespace host {

class ScreenPainter {
 public:
  // The PC screen's row 0 is terminal row `top_row` of a terminal of
  // `rows` x `columns`, whose colours are sent at `depth`.
  ScreenPainter(int top_row, int rows, int columns, ColourDepth depth);

  // Where the PC screen goes in a terminal of `rows` whose cursor is on
  // `cursor_row`: the 25 rows that end there (the top ones when it is
  // higher up); in a shorter terminal, the bottom PC rows.
  static int top_row_for(int cursor_row, int rows);

  // Believes the terminal shows what `video` holds now (nothing is drawn
  // for cells that keep these contents).
  void assume_shown(const pc::Video& video);
  // Takes over from the shell: the cells before the PC cursor hold the
  // shell's text, which stays until the program writes in its row (the
  // row is then drawn whole); every cell from the cursor on is drawn at
  // the next paint.
  void take_over(const pc::Video& video);
  // The terminal now has `rows` x `columns`; the PC screen keeps its top
  // row if it still fits (moving no further than it must, and then as far
  // as the cursor needs). Everything is drawn next time, and what lies
  // right of and below the PC screen is reset to the terminal's colours.
  void resize(int rows, int columns);
  // The terminal's contents and state are unknown (after the program was
  // stopped and the shell had the terminal): as after a resize.
  void redraw_all();

  // Appends what brings the terminal up to date with `video`: the changed
  // cells, then the cursor (position, visibility, shape).
  void paint(const pc::Video& video, std::string& out);
  // Video rows top..bottom are about to scroll up by one: draws the row
  // that leaves as it is, then scrolls the terminal the same way.
  void scroll_up(const pc::Video& video, int top, int bottom, std::string& out);
  // The program is over: draws the last changes and hands the terminal back.
  void finish(const pc::Video& video, std::string& out);
  // Leaves the terminal's cursor at the start of a fresh line below what
  // the terminal shows of the PC screen, with the rest of the screen in
  // the terminal's colours, plain colours, a visible cursor and the
  // terminal's own cursor shape. Reads no video memory.
  void hand_back(std::string& out);

  // The terminal row of the PC screen's first row (negative where the
  // first rows are not shown).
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
  const ShownCell& shown(int row, int column) const { return shown_[row * pc::text_columns + column]; }
  bool row_visible(int row) const { return top_row_ + row >= 0 && top_row_ + row < rows_; }
  int visible_columns() const;
  bool row_shows_something(int row) const;
  void forget();
  void follow_cursor(int cursor_row);
  void reset_surroundings(std::string& out);
  // Erases terminal rows from `terminal_row` to the bottom, in the
  // terminal's colours; the cursor ends at the row's first cell.
  void erase_from(int terminal_row, std::string& out);
  void paint_row(const pc::Video& video, int row, std::string& out);
  void move_to(int terminal_row, int column, std::string& out);
  void set_pen(const CellColours& colours, std::string& out);
  void reset_pen(std::string& out);
  void show_cursor(bool visible, std::string& out);
  static CursorStyle style_of(pc::CursorShape shape);

  int top_row_;
  int rows_;
  int columns_;
  ColourDepth depth_;
  std::array<ShownCell, pc::text_columns * pc::text_rows> shown_{};
  // Rows that still show the shell's text in the cells before the start
  // cursor: drawn whole at their first change.
  std::array<bool, pc::text_rows> shell_rows_{};
  // The terminal's rendition as last set; none after a reset (its defaults).
  std::optional<Rendition> pen_;
  bool pen_known_ = true;
  // Where the terminal's cursor is, when known (row in terminal rows).
  std::optional<std::pair<int, int>> cursor_at_;
  std::optional<bool> cursor_shown_ = true;
  std::optional<CursorStyle> style_sent_;
  bool surroundings_owed_ = false;
  // The PC cursor's row at the last paint.
  int cursor_row_ = 0;
};

}  // namespace host
