// Nearest colours are nearest by squared distance in RGB, which is enough
// to send each of the EGA's 64 colours to the entry a person would name
// the same.
#include "runtime/host/terminal/rendition.h"

#include <algorithm>
#include <array>

#include "runtime/host/terminal/escape_text.h"

namespace host {

namespace {

// Subtracting promotes the channels to int, so a difference may be negative before squaring. The
// largest sum, 3 * 255 * 255 = 195075, fits easily.
int distance(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// The basic colours as the PC shows them (dark yellow is brown).
constexpr Rgb basic_rgb(int index) {
  if (index == 3) return Rgb{0xAA, 0x55, 0x00};
  // Bit 3 adds 0x55 to each channel, so a lit one reaches 0xAA + 0x55 = 0xFF without overflow and
  // index 8 becomes dark grey, 55 55 55.
  const uint8_t bright = index & 8 ? 0x55 : 0;
  return Rgb{static_cast<uint8_t>((index & 1 ? 0xAA : 0) + bright), static_cast<uint8_t>((index & 2 ? 0xAA : 0) + bright),
             static_cast<uint8_t>((index & 4 ? 0xAA : 0) + bright)};
}

uint32_t nearest_basic(Rgb colour) {
  int best = 0;
  // The strict comparison keeps the lower index on a tie.
  for (int index = 1; index < 16; ++index)
    if (distance(colour, basic_rgb(index)) < distance(colour, basic_rgb(best))) best = index;
  return static_cast<uint32_t>(best);
}

// The 256-colour palette's entries from 16 on: a 6 x 6 x 6 cube, then 24 greys.
constexpr std::array<uint8_t, 6> cube_levels = {0, 95, 135, 175, 215, 255};

Rgb palette_rgb(int index) {
  if (index >= 232) {
    // The greys run from 8 at index 232 to 238 at index 255, so the cast loses nothing.
    const auto level = static_cast<uint8_t>(8 + 10 * (index - 232));
    return Rgb{level, level, level};
  }
  // The index is read as three base-6 digits, red first: 196 gives 180, digits 5, 0, 0, which is
  // pure red (255, 0, 0).
  const int cube = index - 16;
  return Rgb{cube_levels[cube / 36], cube_levels[(cube / 6) % 6], cube_levels[cube % 6]};
}

// Searches cube and greys together. The grey AA AA AA (170) goes to 248, whose level is 168,
// rather than to the cube's 175.
uint32_t nearest_in_palette(Rgb colour) {
  int best = 16;
  for (int index = 17; index < 256; ++index)
    if (distance(colour, palette_rgb(index)) < distance(colour, palette_rgb(best))) best = index;
  return static_cast<uint32_t>(best);
}

uint32_t encode(Rgb colour, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct: return (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
    case ColourDepth::palette256: return nearest_in_palette(colour);
    case ColourDepth::basic16: return nearest_basic(colour);
    case ColourDepth::none: break;
  }
  return 0;
}

// Perceived lightness, in thousandths of a channel's full scale.
int lightness(Rgb colour) { return 299 * colour.red + 587 * colour.green + 114 * colour.blue; }

// One colour parameter: `base` is 30 for the foreground, 40 for the background.
void append_colour(std::string& out, uint32_t colour, int base, ColourDepth depth) {
  switch (depth) {
    // 38 or 48 introduces an extended colour: 0xAA5500 as foreground becomes "38;2;170;85;0".
    case ColourDepth::direct:
      append_number(out, static_cast<uint32_t>(base + 8));
      out += ";2;";
      append_number(out, colour >> 16);
      out += ';';
      append_number(out, (colour >> 8) & 0xFF);
      out += ';';
      append_number(out, colour & 0xFF);
      break;
    case ColourDepth::palette256:
      append_number(out, static_cast<uint32_t>(base + 8));
      out += ";5;";
      append_number(out, colour);
      break;
    case ColourDepth::basic16:
      // 30..37 and 40..47, bright ones 90..97 and 100..107.
      append_number(out, static_cast<uint32_t>((colour & 8 ? base + 60 : base) + (colour & 7)));
      break;
    case ColourDepth::none: break;
  }
}

}  // namespace

Rendition rendition_of(const CellColours& colours, ColourDepth depth) {
  Rendition rendition;
  rendition.blink = colours.blink;
  // The colour fields stay 0 here, so cells that differ only in colour can compare equal and cause
  // no output.
  if (depth == ColourDepth::none) {
    const Rgb ink = colours.foreground;
    rendition.bold = std::max({ink.red, ink.green, ink.blue}) > 0xAA;
    rendition.reverse = lightness(colours.background) > lightness(ink);
    return rendition;
  }
  rendition.foreground = encode(colours.foreground, depth);
  rendition.background = encode(colours.background, depth);
  return rendition;
}

void append_rendition_change(std::string& out, const std::optional<Rendition>& from, const Rendition& to,
                             ColourDepth depth) {
  // An empty `from` never equals `to`, so the first cell goes on to the checks below.
  if (from == to) return;
  const Rendition before = from.value_or(Rendition{});
  std::string parameters;
  auto next = [&parameters] {
    if (!parameters.empty()) parameters += ';';
  };
  if (to.bold != before.bold) {
    next();
    parameters += to.bold ? "1" : "22";
  }
  if (to.reverse != before.reverse) {
    next();
    parameters += to.reverse ? "7" : "27";
  }
  if (to.blink != before.blink) {
    next();
    parameters += to.blink ? "5" : "25";
  }
  if (depth != ColourDepth::none) {
    // With no `from`, `before` holds 0 as a placeholder, not the terminal's default colour.
    // Comparing alone would leave out black, which also encodes as 0 at direct and basic16 depth.
    if (!from || to.foreground != before.foreground) {
      next();
      append_colour(parameters, to.foreground, 30, depth);
    }
    if (!from || to.background != before.background) {
      next();
      append_colour(parameters, to.background, 40, depth);
    }
  }
  // Reached with nothing to say when a plain rendition follows the defaults without colour. Going
  // on would send ESC [ m, which is a full reset.
  if (parameters.empty()) return;
  out += "\x1b[";
  out += parameters;
  out += 'm';
}

}  // namespace host
