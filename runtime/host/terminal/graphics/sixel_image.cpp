// Sixel: each character 3Fh + n paints the six pixels of one column of a
// band whose bits are set in n (bit 0 at the top), in the colour chosen by
// "#register". "$" returns to the band's left edge for the next colour, "-"
// goes to the next band, "!count" repeats the following character. Pixels
// that no colour paints keep what was there (P2 = 1), and since every pixel
// is painted by its own colour a frame replaces the last one wholly.
#include "runtime/host/terminal/graphics/sixel_image.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/host/terminal/escape_text.h"

namespace host {

namespace {

constexpr int band_rows = 6;
// Runs shorter than this are cheaper written out than counted.
constexpr int shortest_counted_run = 4;

int distance(pixels::Rgb a, pixels::Rgb b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

// Each pixel's register, the first of equal ones; nearest for any other colour.
std::vector<uint8_t> register_indices(const pixels::Image& picture, const std::array<pixels::Rgb, 16>& registers) {
  std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * picture.height);
  pixels::Rgb last_colour = registers[0];
  uint8_t last_index = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    const pixels::Rgb colour{picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]};
    if (colour != last_colour) {
      last_colour = colour;
      last_index = 0;
      for (uint8_t n = 0; n < 16; ++n)
        if (distance(registers[n], colour) < distance(registers[last_index], colour)) last_index = n;
    }
    indices[i] = last_index;
  }
  return indices;
}

void append_run(std::string& out, char sixel, int count) {
  if (count >= shortest_counted_run) {
    out += '!';
    append_number(out, count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

int percent(uint8_t level) { return (level * 100 + 127) / 255; }

}  // namespace

void append_sixel_image(std::string& out, const pixels::Image& picture, const std::array<pixels::Rgb, 16>& registers) {
  out += "\x1bP9;1q\"1;1;";
  append_number(out, picture.width);
  out += ';';
  append_number(out, picture.height);
  for (int n = 0; n < 16; ++n) {
    out += '#';
    append_number(out, n);
    out += ";2;";
    append_number(out, percent(registers[n].red));
    out += ';';
    append_number(out, percent(registers[n].green));
    out += ';';
    append_number(out, percent(registers[n].blue));
  }
  const std::vector<uint8_t> indices = register_indices(picture, registers);
  const int width = picture.width;
  std::vector<uint8_t> sixels(static_cast<size_t>(width));
  for (int top = 0; top < picture.height; top += band_rows) {
    const int rows = std::min(band_rows, picture.height - top);
    uint16_t used = 0;
    for (int y = top; y < top + rows; ++y)
      for (int x = 0; x < width; ++x) used |= static_cast<uint16_t>(1u << indices[static_cast<size_t>(y) * width + x]);
    bool first_colour = true;
    for (int n = 0; n < 16; ++n) {
      if (!(used & (1u << n))) continue;
      int painted_end = 0;
      for (int x = 0; x < width; ++x) {
        uint8_t bits = 0;
        for (int row = 0; row < rows; ++row)
          if (indices[static_cast<size_t>(top + row) * width + x] == n) bits |= static_cast<uint8_t>(1u << row);
        sixels[static_cast<size_t>(x)] = bits;
        if (bits) painted_end = x + 1;
      }
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#';
      append_number(out, n);
      for (int x = 0; x < painted_end;) {
        int end = x + 1;
        while (end < painted_end && sixels[static_cast<size_t>(end)] == sixels[static_cast<size_t>(x)]) ++end;
        append_run(out, static_cast<char>(0x3F + sixels[static_cast<size_t>(x)]), end - x);
        x = end;
      }
    }
    if (top + band_rows < picture.height) out += '-';
  }
  out += "\x1b\\";
}

}  // namespace host
