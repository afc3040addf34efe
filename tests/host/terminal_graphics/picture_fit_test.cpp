// Fitting the 4:3 picture into cells of various shapes, and resampling it
// without losing a plotted point or the axis.
#include "runtime/host/terminal/graphics/picture_fit.h"

#include <gtest/gtest.h>

#include "graphics_screen_fixture.h"
#include "runtime/host/pixels/render.h"

namespace {

using host::CellSize;
using host::PictureFit;
using host::pixels::Image;
using host::pixels::Rgb;

constexpr Rgb black{0, 0, 0};
constexpr Rgb yellow{0xFF, 0xFF, 0x55};
constexpr Rgb white{0xFF, 0xFF, 0xFF};

// The pixel of a reduction to `size` whose source span holds `source` of `from`.
int holding(int source, int from, int size) {
  int pixel = 0;
  while (static_cast<long>(pixel + 1) * from / size <= source) ++pixel;
  return pixel;
}

TEST(FitPicture, TakesTheHeightOfWideAreasAndTheWidthOfTallOnes) {
  const struct {
    int columns, rows;
    CellSize cell;
    PictureFit fit;
  } cases[] = {
      {80, 25, {8, 14}, {58, 25, 464, 350}},  // 350 * 4/3 = 466.7 px: 58.3 cells
      {80, 25, {10, 20}, {67, 25, 670, 500}},
      {80, 25, {9, 16}, {59, 25, 531, 400}},
      {80, 14, {8, 16}, {37, 14, 296, 224}},  // a short terminal: its rows
      {80, 25, {8, 40}, {80, 12, 640, 480}},  // tall cells: the width, 640 * 3/4 = 480 px
      {80, 25, {24, 8}, {11, 25, 264, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(host::fit_picture(c.columns, c.rows, c.cell), c.fit) << c.cell.width << "x" << c.cell.height;
}

TEST(ResamplePicture, AReductionKeepsLonePointsAndOnePixelLines) {
  pc::Video video;
  test_support::draw_histogram_screen(video);
  const Image picture = host::pixels::render_graphics_screen(video);
  for (const auto& [width, height] : {std::pair{464, 350}, std::pair{296, 224}, std::pair{160, 50}}) {
    const Image small = host::resample_picture(picture, width, height, black);
    ASSERT_EQ(small.width, width);
    ASSERT_EQ(small.height, height);
    // The axis, where the bars' feet share its pixels with it in yellow.
    for (int x = 0; x < width; ++x) ASSERT_NE(small.at(x, height - 1), black) << width << " x " << x;
    EXPECT_EQ(small.at(holding(400, 640, width), height - 1), white);
    EXPECT_EQ(small.at(holding(321, 640, width), holding(200, 350, height)), yellow) << width;
    // Between the bars nothing is invented.
    EXPECT_EQ(small.at(holding(200, 640, width), holding(300, 350, height)), black) << width;
    // The bar of half-gap 5 (column 31) runs from line 60 to the axis.
    for (int y = holding(60, 350, height); y < height - 1; ++y) ASSERT_EQ(small.at(holding(31, 640, width), y), yellow) << y;
  }
}

TEST(ResamplePicture, AnEnlargementRepeatsEachPixel) {
  Image picture(3, 2);
  picture.set(0, 0, yellow);
  picture.set(2, 1, white);
  const Image large = host::resample_picture(picture, 6, 4, black);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(large.at(x, y), picture.at(x / 2, y / 2)) << x << "," << y;
}

}  // namespace
