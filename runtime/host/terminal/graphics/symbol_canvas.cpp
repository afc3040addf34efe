// Quadrants need only the block elements that every terminal font has,
// and give 160 x 50 dots on a 25-row terminal: enough to tell the
// histogram's bars and the axis. Filling a quarter for any pixel that is
// not the background keeps a single point visible, as a plotted point on
// a real screen would be.
#include "runtime/host/terminal/graphics/symbol_canvas.h"

#include <array>

#include "runtime/host/cp437.h"
#include "runtime/platform/rom_font.h"

namespace host {

const std::array<char32_t, 16> quadrant_symbols = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};

namespace {

constexpr int cell_width = pc::graphics_width / pc::text_columns;  // 8

bool visible_glyph(uint8_t character) { return character != 0x00 && character != ' ' && character != 0xFF; }

// Whether the PC text cell at `row`, `column` still shows its recorded
// character: none of the glyph's pixels back to the background, and at
// least a quarter of them in its colour (bars of points plotted through a
// status line leave it readable, a block painted over it does not).
bool shows_its_character(const pc::Video& screen, const pixels::Image& picture, int row, int column,
                         pixels::Rgb background) {
  const pc::TextCell& cell = screen.cell(row, column);
  if (!visible_glyph(cell.character)) return false;
  const pixels::Rgb ink = pixels::ega_rgb(screen.palette(cell.attribute & 0x0F));
  const auto& glyph = pc::rom_font_8x14[cell.character];
  int inked = 0, kept = 0;
  for (int line = 0; line < pc::glyph_height; ++line)
    for (int bit = 0; bit < cell_width; ++bit)
      if (glyph[line] & (0x80 >> bit)) {
        const pixels::Rgb shown = picture.at(column * cell_width + bit, row * pc::glyph_height + line);
        if (shown == background) return false;
        ++inked;
        kept += shown == ink;
      }
  return inked > 0 && 4 * kept >= inked;
}

SymbolCell symbol_cell(const pixels::Image& picture, const CellPixels& box, pixels::Rgb screen_background) {
  struct Tally {
    pixels::Rgb colour;
    int count;
  };
  std::array<Tally, 16> tallies{};
  int kinds = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const pixels::Rgb c = picture.at(x, y);
      int k = 0;
      while (k < kinds && tallies[k].colour != c) ++k;
      if (k == kinds) {
        if (kinds == static_cast<int>(tallies.size())) continue;  // more colours than the screen has
        tallies[kinds++] = Tally{c, 0};
      }
      ++tallies[k].count;
    }
  auto better = [&](const Tally& a, const Tally& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.colour == screen_background && b.colour != screen_background;
  };
  int back = 0;
  for (int k = 1; k < kinds; ++k)
    if (better(tallies[k], tallies[back])) back = k;
  int fore = -1;
  for (int k = 0; k < kinds; ++k)
    if (k != back && (fore < 0 || better(tallies[k], tallies[fore]))) fore = k;
  SymbolCell cell;
  cell.background = tallies[back].colour;
  cell.foreground = fore < 0 ? cell.background : tallies[fore].colour;
  if (fore < 0) return cell;
  const int middle_x = (box.left + box.right) / 2, middle_y = (box.top + box.bottom) / 2;
  unsigned quarters = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (picture.at(x, y) != cell.background) quarters |= 1u << ((x >= middle_x ? 1 : 0) + (y >= middle_y ? 2 : 0));
  cell.glyph = quadrant_symbols[quarters];
  return cell;
}

}  // namespace

CellPixels cell_pixels(int row, int column, int rows) {
  return CellPixels{column * cell_width, (column + 1) * cell_width, row * pc::graphics_height / rows,
                    (row + 1) * pc::graphics_height / rows};
}

SymbolCanvas symbol_canvas(const pc::Video& screen, const pixels::Image& picture, int rows) {
  SymbolCanvas canvas{rows, std::vector<SymbolCell>(static_cast<size_t>(rows) * pc::text_columns)};
  const pixels::Rgb background = pixels::ega_rgb(screen.palette(0));
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column)
      canvas.cells[static_cast<size_t>(row) * pc::text_columns + column] =
          symbol_cell(picture, cell_pixels(row, column, rows), background);
  // Text rows from the bottom up, so that where two share a terminal row
  // the upper one's characters are the ones shown.
  for (int text_row = pc::text_rows - 1; text_row >= 0; --text_row) {
    const int row = (text_row * pc::glyph_height + pc::glyph_height / 2) * rows / pc::graphics_height;
    for (int column = 0; column < pc::text_columns; ++column)
      if (shows_its_character(screen, picture, text_row, column, background)) {
        const pc::TextCell& text = screen.cell(text_row, column);
        canvas.cells[static_cast<size_t>(row) * pc::text_columns + column] =
            SymbolCell{cp437_glyphs[text.character], pixels::ega_rgb(screen.palette(text.attribute & 0x0F)), background};
      }
  }
  return canvas;
}

}  // namespace host
