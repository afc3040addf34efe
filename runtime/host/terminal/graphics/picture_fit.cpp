// Fitting works in whole cells because a terminal places an image on its
// grid; the picture is then resampled to exactly that block, so neither
// the terminal nor the image protocol scales it again.
#include "runtime/host/terminal/graphics/picture_fit.h"

#include <algorithm>

namespace host {

namespace {

// The PC's display: 4 wide to 3 high.
constexpr int aspect_width = 4;
constexpr int aspect_height = 3;

int rounded_ratio(long numerator, long denominator) {
  return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

}  // namespace

PictureFit fit_picture(int columns, int rows, CellSize cell) {
  const long area_width = static_cast<long>(columns) * cell.width;
  const long area_height = static_cast<long>(rows) * cell.height;
  PictureFit fit{columns, rows, 0, 0};
  if (area_width * aspect_height > area_height * aspect_width)
    fit.columns = std::clamp(rounded_ratio(area_height * aspect_width, static_cast<long>(aspect_height) * cell.width),
                             1, columns);
  else
    fit.rows = std::clamp(rounded_ratio(area_width * aspect_height, static_cast<long>(aspect_width) * cell.height),
                          1, rows);
  fit.width = fit.columns * cell.width;
  fit.height = fit.rows * cell.height;
  return fit;
}

pixels::Image resample_picture(const pixels::Image& picture, int width, int height, pixels::Rgb background) {
  pixels::Image result(width, height);
  for (int y = 0; y < height; ++y) {
    const int top = static_cast<int>(static_cast<long>(y) * picture.height / height);
    const int bottom = std::max(top + 1, static_cast<int>(static_cast<long>(y + 1) * picture.height / height));
    for (int x = 0; x < width; ++x) {
      const int left = static_cast<int>(static_cast<long>(x) * picture.width / width);
      const int right = std::max(left + 1, static_cast<int>(static_cast<long>(x + 1) * picture.width / width));
      pixels::Rgb colour = background;
      for (int sy = top; sy < bottom && colour == background; ++sy)
        for (int sx = left; sx < right; ++sx)
          if (const pixels::Rgb c = picture.at(sx, sy); c != background) {
            colour = c;
            break;
          }
      result.set(x, y, colour);
    }
  }
  return result;
}

}  // namespace host
