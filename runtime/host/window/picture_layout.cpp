/*
 * Finds where the picture goes by trying separate whole-number scales for width and height and
 * keeping the largest near-4:3 result. If no pair passes, the window's tighter side sets a plain
 * 4:3 rectangle. Either result is then centred.
 */
#include "runtime/host/window/picture_layout.h"

#include <algorithm>
#include <cmath>

namespace host::window {

namespace {

constexpr double monitor_aspect = 4.0 / 3.0;
constexpr int largest_scale = 16;

Rect centred(int window_width, int window_height, int width, int height) {
  // A window side of 0 would give an empty rectangle, so both sides are raised to 1.
  width = std::max(1, width);
  height = std::max(1, height);
  return Rect{(window_width - width) / 2, (window_height - height) / 2, width, height};
}

}  // namespace

Rect picture_rect(int window_width, int window_height, int picture_width, int picture_height) {
  int best_width = 0, best_height = 0;
  for (int sx = 1; sx <= largest_scale; ++sx)
    for (int sy = 1; sy <= largest_scale; ++sy) {
      const int width = picture_width * sx, height = picture_height * sy;
      if (width > window_width || height > window_height) continue;
      const double aspect = static_cast<double>(width) / height;
      if (std::abs(aspect / monitor_aspect - 1.0) > whole_scale_aspect_tolerance) continue;
      // 720 x 400 in 2560 x 1600 gets scales 3 and 4: 2160 x 1600, aspect 1.35, 1.25% off 4:3.
      if (static_cast<long>(width) * height > static_cast<long>(best_width) * best_height) {
        best_width = width;
        best_height = height;
      }
    }
  if (best_width > 0) return centred(window_width, window_height, best_width, best_height);
  // No whole-number fit: the largest 4:3 rectangle, drawn nearest-neighbour.
  if (window_width >= window_height * monitor_aspect)
    return centred(window_width, window_height, static_cast<int>(std::lround(window_height * monitor_aspect)),
                   window_height);
  return centred(window_width, window_height, window_width,
                 static_cast<int>(std::lround(window_width / monitor_aspect)));
}

}  // namespace host::window
