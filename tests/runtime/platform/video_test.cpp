// The mode 10h frame buffer: a pixel takes its colour in all four planes
// and leaves the other pixels of its byte as they were, whatever the two
// colours; text and scrolled rows take their colours in every plane too.
#include "runtime/platform/video.h"

#include <gtest/gtest.h>

#include "runtime/platform/rom_font.h"

namespace {

TEST(VideoTest, APixelTakesItsColourAndItsNeighboursKeepTheirs) {
  pc::Video video;
  video.set_mode(pc::mode_ega_640x350);
  for (int background = 0; background < 16; ++background) {
    for (int colour = 0; colour < 16; ++colour) {
      for (int x = 8; x < 16; ++x) video.set_pixel(x, 7, static_cast<uint8_t>(background));
      video.set_pixel(11, 7, static_cast<uint8_t>(colour));
      for (int x = 8; x < 16; ++x)
        ASSERT_EQ(video.pixel(x, 7), x == 11 ? colour : background) << background << " " << colour << " " << x;
    }
  }
  EXPECT_EQ(video.pixel(7, 7), 0);
  EXPECT_EQ(video.pixel(16, 7), 0);
}

TEST(VideoTest, TextAndScrolledRowsTakeTheirColoursInEveryPlane) {
  pc::Video video;
  video.set_mode(pc::mode_ega_640x350);
  video.set_pixel(25, 24 * pc::glyph_height, 3);  // replaced by the cell
  video.write_graphics_character(24, 3, 'A', 0x1A);  // colour 10 (ANDed with 15)
  const auto expect_glyph_at_row = [&](int row) {
    for (int line = 0; line < pc::glyph_height; ++line)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(video.pixel(24 + x, row * pc::glyph_height + line),
                  (pc::rom_font_8x14['A'][line] & (0x80 >> x)) ? 10 : 0)
            << row << " " << line << " " << x;
  };
  expect_glyph_at_row(24);
  video.scroll_up(0, 24, 5);
  expect_glyph_at_row(23);
  for (const int x : {0, 300, 639}) EXPECT_EQ(video.pixel(x, 349), 5) << x;
}

}  // namespace
