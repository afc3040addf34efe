// Where the graphics screen goes in a terminal that shows images: the
// 640 x 350 picture of the PC's 4:3 display, fitted into a block of
// character cells at that aspect as nearly as whole cells allow, and
// resampled to the block's size in pixels.
#pragma once

#include "runtime/host/pixels/image.h"

namespace host {

// A character cell's size in the terminal's pixels.
struct CellSize {
  int width = 0;
  int height = 0;
  bool operator==(const CellSize&) const = default;
};

// The block of cells the picture covers, from the top left of the area it
// was fitted into, and its size in pixels (whole cells).
struct PictureFit {
  int columns = 0;
  int rows = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureFit&) const = default;
};

// The widest block of at most `columns` x `rows` cells of `cell` whose
// shape is nearest to 4:3: the picture takes the area's height when the
// area is wider than 4:3, its width otherwise, rounded to whole cells.
PictureFit fit_picture(int columns, int rows, CellSize cell);

// `picture` resampled to `width` x `height`. Each pixel of the result takes
// the colour of the first pixel, in reading order, of the source rectangle
// it covers that is not `background`, or `background` where there is none;
// so a single plotted point or a one-pixel line survives any reduction,
// and an enlargement repeats pixels. Costs one look at every source pixel
// (reductions) or one per result pixel (enlargements).
pixels::Image resample_picture(const pixels::Image& picture, int width, int height, pixels::Rgb background);

}  // namespace host
