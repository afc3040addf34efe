// The adapter's memory. The mode 10h frame buffer: a pixel takes its colour
// in all four planes and leaves the other pixels of its byte as they were,
// whatever the two colours; text and scrolled rows take their colours in
// every plane too. The scroll service over text memory: for windows of
// every shape, and for as many scrolls as it takes to go round the screen
// more than once, the screen matches a plain model of rows moving up; the
// display sees each row that leaves before it goes; a mode set starts a
// clean screen.
#include "runtime/platform/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Each row holds its own mark in every column, with its own attribute.
pc::TextCell mark_of(int serial) {
  return pc::TextCell{static_cast<uint8_t>('A' + serial % 26), static_cast<uint8_t>(serial % 128)};
}

void fill_marked(pc::Video& video) {
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) video.cell(row, column) = mark_of(row);
}

// The screen as rows of cells, read through cell().
std::vector<std::vector<pc::TextCell>> screen_of(const pc::Video& video) {
  std::vector<std::vector<pc::TextCell>> rows(pc::text_rows);
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) rows[row].push_back(video.cell(row, column));
  return rows;
}

// Records the first cell of each row that is about to scroll off.
class LeavingRows final : public pc::Display {
 public:
  void mode_changed(const pc::Video&) override {}
  void before_scroll(const pc::Video& video, int top, int) override { leaving.push_back(video.cell(top, 0)); }
  void present(const pc::Video&, Urgency) override {}
  std::vector<pc::TextCell> leaving;
};

TEST(VideoScroll, EveryWindowMatchesRowsMovingUp) {
  struct Case {
    int top, bottom, scrolls;
  };
  const Case cases[] = {
      {0, pc::text_rows - 1, 1}, {0, pc::text_rows - 1, 60},  // the whole screen, round more than twice
      {3, pc::text_rows - 1, 40},                             // rows above the window stay
      {0, 20, 40},                                            // rows below it stay
      {5, 9, 12},                                             // both
      {7, 7, 3},                                              // a window of one row
  };
  for (const Case& c : cases) {
    pc::Video video;
    LeavingRows display;
    video.attach(&display);
    fill_marked(video);
    std::vector<std::vector<pc::TextCell>> model = screen_of(video);
    std::vector<pc::TextCell> model_leaving;
    for (int scroll = 0; scroll < c.scrolls; ++scroll) {
      const uint8_t attribute = static_cast<uint8_t>(0x10 + scroll);
      model_leaving.push_back(model[c.top][0]);
      model.erase(model.begin() + c.top);
      model.insert(model.begin() + c.bottom, std::vector<pc::TextCell>(pc::text_columns, {' ', attribute}));
      video.scroll_up(c.top, c.bottom, attribute);
      ASSERT_EQ(screen_of(video), model) << "window " << c.top << ".." << c.bottom << ", scroll " << scroll + 1;
    }
    EXPECT_EQ(display.leaving, model_leaving) << "window " << c.top << ".." << c.bottom;
  }
}

TEST(VideoScroll, TheGraphicsTextLayerFillsWithColourZeroAndAModeSetClearsTheTurnedScreen) {
  pc::Video video;
  video.set_mode(pc::mode_ega_640x350);
  video.cell(1, 4) = {'x', 12};
  video.scroll_up(0, pc::text_rows - 1, 9);
  EXPECT_EQ(video.cell(0, 4), (pc::TextCell{'x', 12}));
  EXPECT_EQ(video.cell(pc::text_rows - 1, 4), (pc::TextCell{' ', 0}));
  video.set_mode(pc::mode_text_80x25);
  video.cell(0, 0) = {'y', 7};
  std::vector<std::vector<pc::TextCell>> cleared(pc::text_rows, std::vector<pc::TextCell>(pc::text_columns));
  cleared[0][0] = {'y', 7};
  EXPECT_EQ(screen_of(video), cleared);
}

}  // namespace
