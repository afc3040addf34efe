// The symbol canvas checked against the pixels under each cell: its two
// colours are colours of those pixels, a quarter is filled exactly where it
// holds a pixel of another colour than the background, and the characters
// of the status line come out as text while still intact on the screen.
#include "runtime/host/terminal/graphics/symbol_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "graphics_screen_fixture.h"
#include "runtime/host/cp437.h"
#include "runtime/host/pixels/render.h"
#include "runtime/platform/rom_font.h"

namespace {

using host::SymbolCanvas;
using host::SymbolCell;
using host::pixels::Image;
using host::pixels::Rgb;

constexpr Rgb black{0, 0, 0};
constexpr Rgb yellow{0xFF, 0xFF, 0x55};
constexpr Rgb white{0xFF, 0xFF, 0xFF};

std::tuple<uint8_t, uint8_t, uint8_t> key(Rgb c) { return {c.red, c.green, c.blue}; }

// Checks every symbol cell against its pixels; returns the text shown, row by row.
std::vector<std::string> check_cells(const SymbolCanvas& canvas, const Image& picture) {
  std::vector<std::string> text(static_cast<size_t>(canvas.rows), std::string(pc::text_columns, '.'));
  for (int row = 0; row < canvas.rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) {
      const SymbolCell& cell = canvas.at(row, column);
      const auto quadrant = std::find(host::quadrant_symbols.begin(), host::quadrant_symbols.end(), cell.glyph);
      if (quadrant == host::quadrant_symbols.end()) {
        const auto byte = host::cp437_byte_for(cell.glyph);
        EXPECT_TRUE(byte && *byte < 0x80) << row << "," << column;
        text[row][column] = static_cast<char>(byte.value_or('?'));
        continue;
      }
      const unsigned quarters = static_cast<unsigned>(quadrant - host::quadrant_symbols.begin());
      const host::CellPixels box = host::cell_pixels(row, column, canvas.rows);
      std::set<std::tuple<uint8_t, uint8_t, uint8_t>> covered;
      unsigned filled = 0;
      const int middle_x = (box.left + box.right) / 2, middle_y = (box.top + box.bottom) / 2;
      for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
          covered.insert(key(picture.at(x, y)));
          if (picture.at(x, y) != cell.background) filled |= 1u << ((x >= middle_x) + 2 * (y >= middle_y));
        }
      EXPECT_TRUE(covered.count(key(cell.background))) << row << "," << column;
      EXPECT_TRUE(covered.count(key(cell.foreground))) << row << "," << column;
      EXPECT_EQ(quarters, filled) << row << "," << column;
    }
  return text;
}

class SymbolCanvasTest : public ::testing::Test {
 protected:
  pc::Video video;
  void SetUp() override { test_support::draw_histogram_screen(video); }
};

TEST_F(SymbolCanvasTest, EveryCellShowsThePixelsItCovers) {
  for (const int rows : {25, 24, 14, 1}) {
    SCOPED_TRACE(rows);
    const Image picture = host::pixels::render_graphics_screen(video);
    const SymbolCanvas canvas = host::symbol_canvas(video, picture, rows);
    ASSERT_EQ(canvas.cells.size(), static_cast<size_t>(rows) * 80);
    const std::vector<std::string> text = check_cells(canvas, picture);
    // The status line on the first row, its blanks as empty cells.
    EXPECT_EQ(text[0].substr(0, 24), "Up.to.......1000003.....");
  }
}

TEST_F(SymbolCanvasTest, BarsAxisAndALonePoint) {
  const SymbolCanvas canvas = host::symbol_canvas(video, host::pixels::render_graphics_screen(video), 25);
  // Half-gap 5's bar, pixel column 31: the right half of column 3, from line 60 down.
  EXPECT_EQ(canvas.at(10, 3), (SymbolCell{U'\u2590', yellow, black}));
  // The axis on line 349 is the lower half of the bottom row.
  EXPECT_EQ(canvas.at(24, 60), (SymbolCell{U'\u2584', white, black}));
  // The point at (321, 200): column 40, line 200 of row 14 (196..209), upper left.
  EXPECT_EQ(canvas.at(14, 40), (SymbolCell{U'\u2598', yellow, black}));
  EXPECT_EQ(canvas.at(13, 40), (SymbolCell{U' ', black, black}));
}

TEST_F(SymbolCanvasTest, ACharacterMostlyDrawnOverIsNoLongerText) {
  for (int y = 0; y < 14; ++y) video.set_pixel(1, y, test_support::yellow_colour);  // a bar through the 'U'
  for (int y = 0; y < 14; ++y)
    for (int x = 8; x < 16; ++x) video.set_pixel(x, y, test_support::yellow_colour);  // the 'p' painted over
  // One pixel of the 't' (column 3) erased to the background.
  const auto& t = pc::rom_font_8x14['t'];
  const int line = static_cast<int>(std::find_if(t.begin(), t.end(), [](uint8_t bits) { return bits != 0; }) - t.begin());
  int bit = 0;
  while (!(t[line] & (0x80 >> bit))) ++bit;
  video.set_pixel(3 * 8 + bit, line, 0);
  video.write_graphics_character(5, 7, 0xFB, 12);  // a square-root sign in light red
  video.set_palette(12, 0x3F);                         // shown in white
  const SymbolCanvas canvas = host::symbol_canvas(video, host::pixels::render_graphics_screen(video), 25);
  EXPECT_EQ(canvas.at(0, 0), (SymbolCell{U'U', white, black})) << "a bar through it leaves it readable";
  EXPECT_NE(canvas.at(0, 1).glyph, U'p');
  EXPECT_NE(canvas.at(0, 3).glyph, U't');
  EXPECT_EQ(canvas.at(5, 7), (SymbolCell{U'\u221A', white, black}));
}

}  // namespace
