// The graphics screen as character cells for a terminal without images:
// 80 columns of cells over the 640 pixels, so each column is one of the
// PC's 8-pixel text columns, and `rows` rows over the 350 lines (25 rows
// are the PC's own 14-line text rows). A cell shows the pixels it covers
// as a quadrant symbol in two colours; a cell holding a character that the
// BIOS wrote, still standing on the screen, shows that character as text.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "runtime/host/pixels/image.h"
#include "runtime/platform/video.h"

namespace host {

struct SymbolCell {
  char32_t glyph = U' ';  // a quadrant symbol, a space, or a text character's glyph
  pixels::Rgb foreground;
  pixels::Rgb background;
  bool operator==(const SymbolCell&) const = default;
};

struct SymbolCanvas {
  int rows = 0;
  std::vector<SymbolCell> cells;  // rows x 80, row-major
  const SymbolCell& at(int row, int column) const { return cells[static_cast<size_t>(row) * pc::text_columns + column]; }
};

// The pixels a cell covers: columns left..right-1, lines top..bottom-1.
struct CellPixels {
  int left, right, top, bottom;
};
CellPixels cell_pixels(int row, int column, int rows);

// The quadrant symbols by the quarters they fill: bit 0 upper left, bit 1
// upper right, bit 2 lower left, bit 3 lower right (0 is a space).
extern const std::array<char32_t, 16> quadrant_symbols;

// The canvas of `screen` in mode 10h, whose picture (render_graphics_screen)
// is `picture`, over `rows` rows (1..25). A symbol cell's background is
// the colour most of its pixels have (on a tie the palette register 0
// colour, then the first in reading order), its foreground the most
// frequent other one, and a quarter is filled when any of its pixels is
// not the background. A text cell is one whose character the text layer
// records as a visible glyph that still stands on the screen (none of the
// glyph's pixels back to the background and at least a quarter of them
// in its colour, so points plotted over it leave it text); it is shown in
// its colour on the palette register 0 colour, on the row holding the
// middle of its text row.
// Costs one look at every pixel.
SymbolCanvas symbol_canvas(const pc::Video& screen, const pixels::Image& picture, int rows);

}  // namespace host
