// Where the PC's picture goes in a window of any size: at the 4:3 shape of
// the PC's monitor, centred, the rest black. Both PC screens fill a 4:3
// monitor although neither has square pixels (720 x 400 and 640 x 350), so
// the width and the height are scaled apart.
#pragma once

namespace host::window {

// A rectangle in window pixels.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// How far from 4:3 a picture made of whole-number scales may be.
constexpr double whole_scale_aspect_tolerance = 0.05;

// The rectangle for a `picture_width` x `picture_height` picture in a
// `window_width` x `window_height` window: the largest whose width and
// height are whole multiples of the picture's and whose shape is within
// the tolerance of 4:3, where the window is big enough for one (every
// picture pixel then becomes the same block of window pixels); otherwise
// the largest 4:3 rectangle that fits. At least 1 x 1. A search over at
// most 16 x 16 scale pairs.
Rect picture_rect(int window_width, int window_height, int picture_width, int picture_height);

}  // namespace host::window
