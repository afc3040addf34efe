// The graphics painter's frames and hand-overs as bytes: the image's size
// in the area (a sixel image never reaching the terminal's last row, which
// would scroll it), the kitty placement, symbols drawing only changed
// cells, and how far the terminal scrolls for the text screen below.
#include "runtime/host/terminal/graphics/graphics_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphics_screen_fixture.h"

namespace {

using host::GraphicsKind;
using host::GraphicsPainter;

std::string frame(GraphicsPainter& painter, const pc::Video& video) {
  std::string out;
  painter.paint(video, out);
  return out;
}

TEST(GraphicsPainter, ImagesFillTheAreaButASixelImageLeavesTheLastRowFree) {
  pc::Video video;
  test_support::draw_histogram_screen(video);
  const struct {
    GraphicsKind kind;
    int top, rows, terminal_rows;
    const char* expected;  // in the first escape sequence of the image
    int rows_covered;
  } cases[] = {
      {GraphicsKind::sixel, 0, 25, 50, "\"1;1;536;400", 25},
      {GraphicsKind::sixel, 0, 25, 25, "\"1;1;512;384", 24},  // 24 rows of 16 pixels
      {GraphicsKind::sixel, 25, 25, 50, "\"1;1;512;384", 24},
      {GraphicsKind::kitty, 0, 25, 25, ",s=536,v=400,", 25},
      {GraphicsKind::kitty, 0, 14, 14, ",c=37,r=14,", 14},
  };
  for (const auto& c : cases) {
    GraphicsPainter painter(c.kind, host::ColourDepth::direct, 7);
    painter.place(c.top, c.rows, c.terminal_rows, {8, 16});
    const std::string out = frame(painter, video);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.expected;
    EXPECT_NE(out.find("\x1b[" + std::to_string(c.top + 1) + ";1H\x1b" + (c.kind == GraphicsKind::sixel ? "P" : "_G")),
              std::string::npos)
        << "drawn from the area's top left: " << c.expected;
    EXPECT_EQ(painter.rows_covered(), c.rows_covered) << c.expected;
  }
}

TEST(GraphicsPainter, SymbolsDrawOnlyTheCellsThatChanged) {
  pc::Video video;
  test_support::draw_histogram_screen(video);
  GraphicsPainter painter(GraphicsKind::symbols, host::ColourDepth::direct, 7);
  painter.place(0, 25, 25, {});
  const std::string first = frame(painter, video);
  EXPECT_NE(first.find("\x1b[2K"), std::string::npos) << "the area is cleared first";
  EXPECT_EQ(frame(painter, video), "") << "nothing changed";
  video.set_pixel(600, 100, test_support::yellow_colour);
  EXPECT_EQ(frame(painter, video), "\x1b[8;76H\x1b[38;2;255;255;85m\xe2\x96\x98");  // row 7 (98..111), column 75, upper left
}

TEST(GraphicsPainter, LeavingScrollsThePictureUpAsFarAsTheTextScreenNeeds) {
  const struct {
    int top, rows, terminal_rows, wanted;
    int line_feeds, free_row;
  } cases[] = {
      {0, 25, 25, 25, 25, 0},  // the whole picture into the scrollback
      {0, 25, 50, 25, 0, 25},  // room below it
      {10, 25, 40, 25, 20, 15},
      {0, 14, 14, 14, 14, 0},  // a short terminal
  };
  for (const auto& c : cases) {
    GraphicsPainter painter(GraphicsKind::symbols, host::ColourDepth::direct, 7);
    painter.place(c.top, c.rows, c.terminal_rows, {});
    std::string out;
    EXPECT_EQ(painter.leave(c.terminal_rows, c.wanted, out), c.free_row) << c.top << " " << c.terminal_rows;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.line_feeds) << c.top << " " << c.terminal_rows;
  }
}

}  // namespace
