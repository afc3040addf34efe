// Images to and from PNG files, through libpng's simplified API.
#pragma once

#include <string>

#include "runtime/host/pixels/image.h"

namespace host::pixels {

// Writes `image` as an 8-bit RGB PNG at `path` (replacing the file).
// Throws std::runtime_error with libpng's message when it cannot.
void write_png(const std::string& path, const Image& image);

// Reads the PNG at `path` as 8-bit RGB (any PNG libpng can read; alpha is
// composed over black). Throws std::runtime_error when it cannot.
Image read_png(const std::string& path);

}  // namespace host::pixels
