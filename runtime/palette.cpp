// The adapter class is the one found at start (with its environment
// overrides), so VGA=N HERC=Y turns the highlight off as a Hercules card would.
#include "runtime/palette.h"

#include "runtime/program.h"

namespace rt {

namespace {

constexpr int16 register_mask = 15;  // 16 palette registers
constexpr int16 colour_mask = 63;    // 6-bit EGA colours

}  // namespace

void set_palette(int16 attribute, int16 colour) {
  if (!pc::has_ega_features(hardware().adapter)) return;
  const int n = attribute & register_mask;
  const auto value = static_cast<uint8_t>(colour & colour_mask);
  pc::Video& video = machine().video();
  if (n == 0) video.set_border(value);
  video.set_palette(n, value);
  video.present(pc::Display::Urgency::passing);
}

}  // namespace rt
