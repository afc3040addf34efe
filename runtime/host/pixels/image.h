// A picture as 24-bit pixels, the common currency of the pixel layer: the
// renderer makes one from video memory, the PNG writer saves it, a window
// or a terminal image shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::pixels {

// A 24-bit colour.
struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The 24-bit value of a 6-bit EGA colour, rgbRGB: bits 0..2 are the primary
// blue, green and red (0xAA each), bits 3..5 the secondary ones (0x55 each).
constexpr Rgb ega_rgb(uint8_t colour) {
  auto level = [colour](int primary_bit, int secondary_bit) {
    return static_cast<uint8_t>(((colour >> primary_bit) & 1) * 0xAA + ((colour >> secondary_bit) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

// `width` x `height` pixels, rows from the top, three bytes (red, green,
// blue) a pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  Image() = default;
  // A black image of the given size.
  Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}

  // The pixel at (x, y); no bounds check beyond the vector's.
  Rgb at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  void set(int x, int y, Rgb colour) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    rgb[i] = colour.red;
    rgb[i + 1] = colour.green;
    rgb[i + 2] = colour.blue;
  }
  bool operator==(const Image&) const = default;
};

}  // namespace host::pixels
