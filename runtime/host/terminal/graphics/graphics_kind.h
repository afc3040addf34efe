// Which of the three ways the graphics screen is drawn: from what the
// terminal answered at open, unless PRIMES_GRAPHICS names one.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/host/terminal/terminfo.h"

namespace host {

enum class GraphicsKind : uint8_t { kitty, sixel, symbols };

// What the terminal said about images at open.
struct GraphicsAnswers {
  bool kitty = false;  // it answered the kitty graphics query
  bool sixel = false;  // its device attributes include 4
};

// PRIMES_GRAPHICS=kitty, sixel or symbols forces that kind; otherwise
// kitty where answered, then sixel, then symbols. Any other value is
// ignored: the answers decide.
GraphicsKind choose_graphics_kind(const GraphicsAnswers& answers, const EnvironmentLookup& environment);

}  // namespace host
