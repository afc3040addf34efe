/*
 * Turns environment variables and, when they do not settle it, the terminfo colour count into one
 * colour depth. The first test that matches returns, so the order of the tests is their
 * precedence.
 */
#include "runtime/host/terminal/colour_depth.h"

namespace host {

ColourDepth choose_colour_depth(const EnvironmentLookup& environment) {
  if (const auto no_colour = environment("NO_COLOR"); no_colour && !no_colour->empty()) return ColourDepth::none;
  const std::optional<std::string> term = environment("TERM");
  if (term == "dumb") return ColourDepth::none;
  if (const auto colorterm = environment("COLORTERM"); colorterm == "truecolor" || colorterm == "24bit")
    return ColourDepth::direct;
  if (!term || term->empty()) return ColourDepth::basic16;
  const std::optional<int> colours = terminfo_colours(*term, environment);
  if (!colours) return ColourDepth::basic16;
  // Thresholds run from high to low, so a count between two takes the lower depth: 88 colours give
  // basic16.
  if (*colours >= (1 << 24)) return ColourDepth::direct;
  if (*colours >= 256) return ColourDepth::palette256;
  if (*colours >= 8) return ColourDepth::basic16;
  return ColourDepth::none;
}

}  // namespace host
