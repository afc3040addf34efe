// How many colours the terminal is told to show, chosen from the
// environment by the usual conventions:
//   1. NO_COLOR set and not empty: no colours (attributes only);
//   2. TERM=dumb: no colours;
//   3. COLORTERM=truecolor or 24bit: 24-bit colour;
//   4. the terminfo `colors` of TERM: 2^24 or more is 24-bit, 256 or more
//      the 256-colour palette, 8 or more the 16 basic colours, fewer none;
//   5. TERM unset or unknown to the database: the 16 basic colours.
#pragma once

#include <cstdint>

#include "runtime/host/terminal/terminfo.h"

namespace host {

enum class ColourDepth : uint8_t { none, basic16, palette256, direct };

ColourDepth choose_colour_depth(const EnvironmentLookup& environment);

}  // namespace host
