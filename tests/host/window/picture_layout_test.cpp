// Where the picture goes in the window, and when the cursor and blinking
// characters are drawn.
#include "runtime/host/window/picture_layout.h"

#include <gtest/gtest.h>

#include "runtime/host/window/blink.h"

namespace {

using host::window::Rect;

// Width and height are scaled by separate whole numbers: 720 x 400 by 3 and 4 gives 2160 x 1600, a
// ratio of 1.35. What is left of the window is halved for the offset, as (2200 - 2160) / 2 = 20.
TEST(PictureLayoutTest, WholeScalesWhereTheWindowAllowsElseTheLargestFourByThree) {
  // In the later cases the tighter side decides: 1920 x 1080 is limited by its height, 1080 * 4/3
  // = 1440 wide, with 480 left over and 240 on each side. The smallest window still gets a
  // rectangle of one pixel.
  const struct { int window_width, window_height, picture_width, picture_height; Rect rect; } cases[] = {
      // 3 x 4 blocks are within the tolerance of 4:3 for both screens.
      {2160, 1600, 720, 400, {0, 0, 2160, 1600}},
      {2200, 1700, 720, 400, {20, 50, 2160, 1600}},
      {2160, 1600, 640, 350, {120, 100, 1920, 1400}},
      // No whole-number fit: the largest 4:3 rectangle, centred.
      {960, 720, 720, 400, {0, 0, 960, 720}},
      {960, 720, 640, 350, {0, 0, 960, 720}},
      {1000, 720, 720, 400, {20, 0, 960, 720}},
      {960, 1000, 640, 350, {0, 140, 960, 720}},
      {1920, 1080, 720, 400, {240, 0, 1440, 1080}},
      {1, 1, 720, 400, {0, 0, 1, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::window::picture_rect(c.window_width, c.window_height, c.picture_width, c.picture_height), c.rect)
        << c.window_width << " x " << c.window_height << " for " << c.picture_width << " x " << c.picture_height;
}

TEST(BlinkTest, CursorEveryEightFramesCharactersEverySixteenAtSeventyHertz) {
  using host::pixels::BlinkPhase;
  using host::pixels::CursorDrawing;
  using std::chrono::milliseconds;
  // Each change shows from the first whole millisecond after it, 115, 229, 343 and 458, which is
  // why the waits alternate between 114 and 115.
  const struct { milliseconds since_open; BlinkPhase blink; CursorDrawing cursor; milliseconds until_next; } cases[] = {
      {milliseconds(0), BlinkPhase::shown, CursorDrawing::drawn, milliseconds(115)},
      {milliseconds(114), BlinkPhase::shown, CursorDrawing::drawn, milliseconds(1)},
      {milliseconds(115), BlinkPhase::shown, CursorDrawing::omitted, milliseconds(114)},
      {milliseconds(229), BlinkPhase::hidden, CursorDrawing::drawn, milliseconds(114)},
      {milliseconds(343), BlinkPhase::hidden, CursorDrawing::omitted, milliseconds(115)},
      {milliseconds(458), BlinkPhase::shown, CursorDrawing::drawn, milliseconds(114)},
  };
  for (const auto& c : cases) {
    const host::pixels::RenderOptions options = host::window::blink_phases(c.since_open);
    EXPECT_EQ(options.blink, c.blink) << c.since_open.count();
    EXPECT_EQ(options.cursor, c.cursor) << c.since_open.count();
    EXPECT_EQ(host::window::until_next_blink(c.since_open), c.until_next) << c.since_open.count();
  }
}

}  // namespace
