// A picture of at most 16 colours as one sixel image: a colour register
// for each of the 16 palette registers, every pixel painted in the
// register of its colour, so the image is the picture exactly (the
// register colours go out in percent, as sixel has them).
#pragma once

#include <array>
#include <string>

#include "runtime/host/pixels/image.h"

namespace host {

// Appends the sixel image of `picture` (DCS ... ST, pixel aspect 1:1,
// raster attributes giving its size) to `out`. A pixel whose colour is in
// none of `registers` takes the nearest register's. Bands of six rows
// carry only the colours they use, runs of four or more sixels are
// counted, and each colour's row stops after its last painted sixel.
// Costs one pass over the picture per band and colour used in it.
void append_sixel_image(std::string& out, const pixels::Image& picture, const std::array<pixels::Rgb, 16>& registers);

}  // namespace host
