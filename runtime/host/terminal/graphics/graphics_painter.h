// The graphics screen painted into a terminal, in one of the three kinds.
// Like the text screen's painter it writes nothing itself: it appends the
// escape sequences of a frame to a buffer, so it can be tested on a string.
//
// The picture covers the PC screen's area (the 25 terminal rows the text
// screen had, or all rows of a shorter terminal), from its top left. An
// image (kitty, sixel) is the 4:3 picture fitted into the area's cells and
// drawn whole for each frame, over the last one; the symbol canvas covers
// all 80 columns and only its changed cells are drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/host/terminal/colour_depth.h"
#include "runtime/host/terminal/graphics/graphics_kind.h"
#include "runtime/host/terminal/graphics/picture_fit.h"
#include "runtime/host/terminal/graphics/symbol_canvas.h"
#include "runtime/host/terminal/rendition.h"
#include "runtime/platform/video.h"

namespace host {

// A cell size to fit images with when the terminal tells none.
constexpr CellSize assumed_cell_size{8, 16};

class GraphicsPainter {
 public:
  // `image_id` names the kitty image, so that each frame replaces the
  // last; symbol colours are sent at `depth`.
  GraphicsPainter(GraphicsKind kind, ColourDepth depth, uint32_t image_id);

  GraphicsKind kind() const { return kind_; }

  // The area is terminal rows top_row..top_row+rows-1 (0-based) of a
  // terminal of `terminal_rows`, in cells of `cell` pixels (a zero size:
  // unknown). What the terminal shows there is unknown: the next paint
  // clears the area and draws everything.
  void place(int top_row, int rows, int terminal_rows, CellSize cell);
  // The terminal's contents are unknown (a resize, a resume): as place().
  void redraw_all() { place(top_row_, rows_, terminal_rows_, cell_); }

  // Appends what shows `frame` (a copy of video memory in mode 10h): the
  // area cleared and the cursor hidden the first time, then the image, or
  // the symbol cells that changed. Costs a render and an encoding.
  void paint(const pc::Video& frame, std::string& out);

  // The picture is done with (the mode changes): it stays where it is, and
  // the terminal scrolls as far as needed for `rows_wanted` free rows below
  // it in a terminal of `terminal_rows`. Returns the first free row.
  int leave(int terminal_rows, int rows_wanted, std::string& out);
  // Leaves the terminal's cursor on the line below the picture, visible,
  // with plain colours (for a stop or an end in this mode).
  void hand_back(int terminal_rows, std::string& out);

  // The terminal rows the picture covers, from the area's top.
  int rows_covered() const;
  // The area's first terminal row.
  int top_row() const { return top_row_; }

 private:
  PictureFit image_fit() const;
  void clear_area(std::string& out);
  void paint_symbols(const SymbolCanvas& canvas, std::string& out);
  void move_to(int row, int column, std::string& out);

  GraphicsKind kind_;
  ColourDepth depth_;
  uint32_t image_id_;
  int top_row_ = 0;
  int rows_ = pc::text_rows;
  int terminal_rows_ = pc::text_rows;
  CellSize cell_{};
  bool cleared_ = false;
  std::optional<SymbolCanvas> shown_;  // the symbol cells the terminal shows
  std::optional<Rendition> pen_;       // the symbol pen; none after a reset
  std::optional<std::pair<int, int>> cursor_at_;
};

}  // namespace host
