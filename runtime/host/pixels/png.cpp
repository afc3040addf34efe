// libpng's simplified API does the whole file in one call each way; its
// error text lands in the png_image's message buffer. libpng frees its
// state when a call fails or a read finishes, but an exception of ours in
// between (the image's allocation) would leave it: an owner frees it on
// every way out.
#include "runtime/host/pixels/png.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace host::pixels {

namespace {

// A png_image ready for a simplified-API call, freed when it goes out of
// scope (freeing twice is harmless: libpng clears the pointer it frees).
struct PngImage {
  png_image png;
  PngImage() {
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&png); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

void write_png(const std::string& path, const Image& image) {
  PngImage owner;
  png_image& png = owner.png;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr))
    throw std::runtime_error(path + ": " + png.message);
}

Image read_png(const std::string& path) {
  PngImage owner;
  png_image& png = owner.png;
  if (!png_image_begin_read_from_file(&png, path.c_str())) throw std::runtime_error(path + ": " + png.message);
  png.format = PNG_FORMAT_RGB;
  Image image(static_cast<int>(png.width), static_cast<int>(png.height));
  const png_color black{0, 0, 0};
  if (!png_image_finish_read(&png, &black, image.rgb.data(), 0, nullptr))
    throw std::runtime_error(path + ": " + png.message);
  return image;
}

}  // namespace host::pixels
