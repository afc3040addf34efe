// The renderer on small fixtures of video memory, checked pixel by pixel:
// colours, the 9-pixel text cell and its ninth column, blink, the cursor,
// and the mode 10h planes through the palette.
#include "runtime/host/pixels/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::pixels::BlinkPhase;
using host::pixels::CursorDrawing;
using host::pixels::Image;
using host::pixels::Rgb;

// Channel levels are sums of 55h and AAh. Brown is not a dark yellow AA AA 00: its green is only
// 55h.
constexpr Rgb black{0x00, 0x00, 0x00};
constexpr Rgb blue{0x00, 0x00, 0xAA};
constexpr Rgb brown{0xAA, 0x55, 0x00};
constexpr Rgb yellow{0xFF, 0xFF, 0x55};
constexpr Rgb white{0xFF, 0xFF, 0xFF};

// The rectangle at (x0, y0) as art: '#' where the pixel is `ink`, '.' where
// it is `paper`, '?' for anything else.
std::vector<std::string> art(const Image& image, int x0, int y0, int width, int height, Rgb ink, Rgb paper) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + height; ++y) {
    std::string row;
    for (int x = x0; x < x0 + width; ++x) {
      const Rgb c = image.at(x, y);
      // The '?' keeps a third colour from passing as background.
      row += c == ink ? '#' : c == paper ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

const std::vector<std::string> blank_cell(16, std::string(9, '.'));

TEST(EgaColourTest, EachChannelIsTwoThirdsPrimaryPlusOneThirdSecondary) {
  // Bits 0 to 2 are primary blue, green and red and add AAh; bits 3 to 5 are the secondary ones
  // and add 55h. So 20 = 010100b is primary red plus secondary green, AA 55 00, and 62 = 111110b
  // lacks only primary blue, FF FF 55.
  const struct { uint8_t ega; Rgb rgb; } cases[] = {
      {0, black}, {1, blue}, {4, {0xAA, 0x00, 0x00}}, {7, {0xAA, 0xAA, 0xAA}}, {20, brown},
      {56, {0x55, 0x55, 0x55}}, {57, {0x55, 0x55, 0xFF}}, {62, yellow}, {63, white},
      {0x24, {0xFF, 0x00, 0x00}}, {0x12, {0x00, 0xFF, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(host::pixels::ega_rgb(c.ega), c.rgb) << int(c.ega);
}

class TextRenderTest : public ::testing::Test {
 protected:
  pc::Video video;
  void SetUp() override {
    video.set_mode(pc::mode_text_80x25);
    // The cursor is on in video memory, so an image without it shows that the renderer left it out
    // on request.
    video.set_cursor_visible(true);
  }
  Image render(BlinkPhase blink = BlinkPhase::shown, CursorDrawing cursor = CursorDrawing::omitted) {
    return host::pixels::render_text_screen(video, {blink, cursor});
  }
};

TEST_F(TextRenderTest, GlyphInItsColoursWithABlankNinthColumn) {
  // Attribute 1Eh is background 1, blue, and foreground 14, yellow.
  video.cell(0, 0) = {'A', 0x1E};
  const Image image = render();
  // 80 cells of 9 pixels and 25 of 16. Asserted first because art reads pixels by these
  // coordinates.
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(art(image, 0, 0, 9, 16, yellow, blue), (std::vector<std::string>{
      ".........",
      ".........",
      "...#.....",
      "..###....",
      ".##.##...",
      "##...##..",
      "##...##..",
      "#######..",
      "##...##..",
      "##...##..",
      "##...##..",
      "##...##..",
      ".........",
      ".........",
      ".........",
      ".........",
  }));
  // The neighbour cell is a blank in light grey on black.
  EXPECT_EQ(art(image, 9, 0, 9, 16, {0xAA, 0xAA, 0xAA}, black), blank_cell);
}

TEST_F(TextRenderTest, LineDrawingCharactersJoinAcrossTheNinthColumn) {
  // On the glyph line given the eighth column is lit in all of these; only
  // the characters C0h..DFh carry it into the ninth.
  const struct { uint8_t character; int line; bool ninth; } cases[] = {
      {0xC0, 7, true}, {0xC4, 7, true}, {0xDB, 0, true}, {0xDF, 0, true},
      {0xB0, 0, false}, {0xB2, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) video.cell(3, static_cast<int>(i)) = {cases[i].character, 0x07};
  const Image image = render();
  const Rgb grey{0xAA, 0xAA, 0xAA};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(int(cases[i].character));
    // The ninth column of cell i on text row 3: for C4h, i = 1, that is x = 17 and y = 48 + 7 =
    // 55.
    const int x = static_cast<int>(i) * 9 + 8, y = 3 * 16 + cases[i].line;
    // Confirms that the eighth column is lit; otherwise a dark ninth column would prove nothing.
    EXPECT_EQ(image.at(x - 1, y), grey);
    EXPECT_EQ(image.at(x, y), cases[i].ninth ? grey : black);
  }
}

TEST_F(TextRenderTest, BlinkingCharactersVanishInTheHiddenPhase) {
  video.cell(0, 0) = {'A', 0x9E};  // blink, yellow on blue
  EXPECT_EQ(art(render(BlinkPhase::hidden), 0, 0, 9, 16, yellow, blue), blank_cell);
  // Pixel (3, 2) is the tip of the A in the drawing above.
  EXPECT_EQ(render(BlinkPhase::shown).at(3, 2), yellow);
}

TEST_F(TextRenderTest, PaletteRegistersRecolourTheCells) {
  video.cell(0, 0) = {0xDB, 0x1E};  // full block
  // The attribute's colour number selects the register, and the register's value gives the colour,
  // so video memory stays unchanged.
  video.set_palette(14, 0x24);      // register 14: bright red
  video.set_palette(1, 0x3F);       // register 1: white
  const Image image = render();
  EXPECT_EQ(image.at(0, 0), (Rgb{0xFF, 0x00, 0x00}));
  EXPECT_EQ(image.at(9, 0), black);  // attribute 07 untouched
  // A blank shows only background, which brings register 1 into view; the full block hid it.
  video.cell(0, 0) = {' ', 0x1E};
  EXPECT_EQ(render().at(0, 0), white);
}

TEST_F(TextRenderTest, CursorCoversTheLinesOfItsShapeDoubled) {
  video.cell(2, 5) = {' ', 0x1E};
  video.set_cursor_position(2, 5);
  const std::string line(9, '#'), none(9, '.');
  // Shape lines count 0 to 7 and each covers two glyph lines, from start * 2 to end * 2 + 1: {3,
  // 3} gives 6 to 7. The last row's 1 and 0 make the loop below draw nothing.
  const struct { pc::CursorShape shape; int first, last; } cases[] = {
      {{6, 7}, 12, 15},  // the colour text mode's underline
      {{0, 7}, 0, 15},   // a block
      {{3, 3}, 6, 7},
      {{5, 2}, 1, 0},    // start after end: no cursor
  };
  for (const auto& c : cases) {
    video.set_cursor_shape(c.shape);
    std::vector<std::string> expected(16, none);
    for (int lineno = c.first; lineno <= c.last; ++lineno) expected[lineno] = line;
    // Row 2, column 5 starts at x = 5 * 9 = 45 and y = 2 * 16 = 32.
    EXPECT_EQ(art(render(BlinkPhase::shown, CursorDrawing::drawn), 45, 32, 9, 16, yellow, blue), expected)
        << int(c.shape.start_line) << "," << int(c.shape.end_line);
    EXPECT_EQ(art(render(), 45, 32, 9, 16, yellow, blue), blank_cell);
  }
  // Back to a block, because the loop ends on a shape that draws nothing and would look hidden
  // anyway.
  video.set_cursor_shape({0, 7});
  video.set_cursor_visible(false);
  EXPECT_EQ(art(render(BlinkPhase::shown, CursorDrawing::drawn), 45, 32, 9, 16, yellow, blue), blank_cell);
}

TEST_F(TextRenderTest, TheLastCellEndsAtTheLastPixel) {
  // This cell spans x 711 to 719 and y 384 to 399, so both its corners and the pixels just outside
  // are checked.
  video.cell(24, 79) = {0xDB, 0x0F};
  const Image image = render();
  EXPECT_EQ(image.at(719, 399), white);
  EXPECT_EQ(image.at(711, 384), white);
  EXPECT_EQ(image.at(710, 399), black);
  EXPECT_EQ(image.at(719, 383), black);
}

TEST(GraphicsRenderTest, PlanesThroughThePaletteAt640By350) {
  pc::Video video;
  video.set_mode(pc::mode_ega_640x350);
  video.set_pixel(0, 0, 14);
  // Pixels 7 and 8 lie on either side of a byte boundary in the planes, where a wrong bit order or
  // offset would show.
  video.set_pixel(7, 0, 6);
  video.set_pixel(8, 1, 1);
  video.set_pixel(639, 349, 15);
  Image image = host::pixels::render_screen(video);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 350);
  // Brown and blue are neither ink nor paper here, hence the '?' marks; their exact colours are
  // checked next.
  EXPECT_EQ(art(image, 0, 0, 10, 2, yellow, black), (std::vector<std::string>{"#......?..", "........?."}));
  EXPECT_EQ(image.at(7, 0), brown);
  EXPECT_EQ(image.at(8, 1), blue);
  EXPECT_EQ(image.at(639, 349), white);
  EXPECT_EQ(image.at(638, 349), black);
  // Only the register changes; the pixel keeps colour number 14 and turns blue at the next
  // rendering.
  video.set_palette(14, 1);
  image = host::pixels::render_screen(video);
  EXPECT_EQ(image.at(0, 0), blue);
}

}  // namespace
