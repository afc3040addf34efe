// From an attribute byte to the colours a person sees. On the EGA and VGA
// the attribute's foreground nibble and background bits pick palette
// registers, and each register holds a 6-bit colour, rgbRGB: bits 0..2 are
// the primary blue, green and red (two thirds of full intensity), bits
// 3..5 the secondary ones (one third). Resolving through the registers is
// what lets a palette change recolour every cell of that attribute.
#pragma once

#include <array>
#include <cstdint>

namespace host {

// A 24-bit colour.
struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The look of one attribute under the current palette.
struct CellColours {
  Rgb foreground;
  Rgb background;
  bool blink = false;
  bool operator==(const CellColours&) const = default;
};

// Bit 7 of a text attribute: blink (the background takes bits 4..6 only).
constexpr uint8_t attribute_blink = 0x80;

// The 24-bit value of a 6-bit EGA colour: each channel is 0xAA for its
// primary bit plus 0x55 for its secondary bit.
constexpr Rgb ega_rgb(uint8_t colour) {
  auto level = [colour](int primary_bit, int secondary_bit) {
    return static_cast<uint8_t>(((colour >> primary_bit) & 1) * 0xAA + ((colour >> secondary_bit) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

// The colours of `attribute` under `palette` (16 registers of EGA colours).
constexpr CellColours resolve_colours(uint8_t attribute, const std::array<uint8_t, 16>& palette) {
  return CellColours{ega_rgb(palette[attribute & 0x0F]), ega_rgb(palette[(attribute >> 4) & 0x07]),
                     (attribute & attribute_blink) != 0};
}

}  // namespace host
