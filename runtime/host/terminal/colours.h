// From an attribute byte to the colours a person sees. On the EGA and VGA
// the attribute's foreground nibble and background bits pick palette
// registers, and each register holds a 6-bit colour, rgbRGB, whose 24-bit
// value the pixel layer gives. Resolving through the registers is what lets
// a palette change recolour every cell of that attribute.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/host/pixels/image.h"

namespace host {

// A 24-bit colour, and the 24-bit value of a 6-bit EGA colour: the pixel
// layer's, so that a cell and a pixel of one colour are the same colour.
using pixels::ega_rgb;
using pixels::Rgb;

// The look of one attribute under the current palette.
struct CellColours {
  Rgb foreground;
  Rgb background;
  bool blink = false;
  bool operator==(const CellColours&) const = default;
};

// Bit 7 of a text attribute: blink (the background takes bits 4..6 only).
constexpr uint8_t attribute_blink = 0x80;

// The colours of `attribute` under `palette` (16 registers of EGA colours).
constexpr CellColours resolve_colours(uint8_t attribute, const std::array<uint8_t, 16>& palette) {
  return CellColours{ega_rgb(palette[attribute & 0x0F]), ega_rgb(palette[(attribute >> 4) & 0x07]),
                     (attribute & attribute_blink) != 0};
}

}  // namespace host
