// From the colours of a cell to what the terminal is told (SGR), at the
// colour depth chosen for it. The PC's colours are sent as they are at 24
// bits; at 256 colours as the nearest of the palette's fixed colour cube
// and grey ramp (never its first 16 entries, which themes redefine); at 16
// as the nearest basic colour. Without colour the attributes that carry
// meaning on a monochrome screen remain: reverse video where the
// background is the lighter of the two (highlight bars, selections), bold
// for a bright foreground, and blink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/host/terminal/colour_depth.h"
#include "runtime/host/terminal/colours.h"

namespace host {

// The graphic rendition of one cell as the terminal is told it.
struct Rendition {
  // At `direct` 0xRRGGBB, at `palette256` a palette index, at `basic16`
  // the basic colour 0..15 (bit 0 red, bit 1 green, bit 2 blue, bit 3
  // bright); unused without colour.
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const Rendition&) const = default;
};

Rendition rendition_of(const CellColours& colours, ColourDepth depth);

// Appends the SGR sequence that changes the terminal's rendition from
// `from` (nothing: the terminal's defaults, as after SGR 0) to `to`;
// appends nothing when they are the same.
void append_rendition_change(std::string& out, const std::optional<Rendition>& from, const Rendition& to,
                             ColourDepth depth);

}  // namespace host
