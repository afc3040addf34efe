// window_text: reads a picture of the PC's text screen (a PNG of 720 x 400,
// as taken from the window and brought back to the PC's pixels) and prints
// its 25 rows as UTF-8 text, trailing blanks cut, by matching every 9 x 16
// cell against the ROM font. The end-to-end check of the window compares
// what the window shows with what the same dialogue writes through a pipe.
// A cell that matches no glyph (the blinking cursor covers one) is shown as
// U+FFFD. Exit status 1 when the picture cannot be read or has the wrong
// size.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "runtime/host/cp437.h"
#include "runtime/host/pixels/png.h"
#include "runtime/platform/rom_font.h"

namespace {

using host::pixels::Image;
using host::pixels::Rgb;

constexpr int cell_width = 9, cell_height = 16;

// The byte whose glyph has ink exactly where the cell's pixels are `ink`.
std::optional<uint8_t> glyph_for(const Image& picture, int x0, int y0, Rgb ink) {
  for (int candidate = 0; candidate < 256; ++candidate) {
    bool same = true;
    for (int line = 0; line < cell_height && same; ++line)
      for (int bit = 0; bit < 8 && same; ++bit) {
        const bool set = pc::rom_font_8x16[candidate][line] & (0x80 >> bit);
        same = set == (picture.at(x0 + bit, y0 + line) == ink);
      }
    if (same) return static_cast<uint8_t>(candidate);
  }
  return std::nullopt;
}

// The cell's text: a cell of one colour is a blank; otherwise the ink is
// the colour of fewer pixels (as in text), or the other one.
std::optional<uint8_t> read_cell(const Image& picture, int row, int column) {
  const int x0 = column * cell_width, y0 = row * cell_height;
  const Rgb first = picture.at(x0, y0);
  std::optional<Rgb> second;
  int first_count = 0, second_count = 0;
  for (int line = 0; line < cell_height; ++line)
    for (int x = 0; x < 8; ++x) {
      const Rgb c = picture.at(x0 + x, y0 + line);
      if (c == first) {
        ++first_count;
      } else {
        if (!second) second = c;
        if (c != *second) return std::nullopt;
        ++second_count;
      }
    }
  if (!second) return ' ';
  const Rgb ink = second_count <= first_count ? *second : first;
  const Rgb paper = ink == first ? *second : first;
  if (auto byte = glyph_for(picture, x0, y0, ink)) return byte;
  return glyph_for(picture, x0, y0, paper);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_text PICTURE.PNG\n");
    return 2;
  }
  try {
    const Image picture = host::pixels::read_png(argv[1]);
    if (picture.width != 80 * cell_width || picture.height != 25 * cell_height) {
      std::fprintf(stderr, "window_text: %s is %d x %d, not 720 x 400\n", argv[1], picture.width, picture.height);
      return 1;
    }
    for (int row = 0; row < 25; ++row) {
      std::string text;
      for (int column = 0; column < 80; ++column) {
        const std::optional<uint8_t> byte = read_cell(picture, row, column);
        if (byte)
          host::append_glyph(text, *byte == 0 ? ' ' : *byte);
        else
          host::append_utf8(text, 0xFFFD);
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::printf("%s\n", text.c_str());
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "window_text: %s\n", failure.what());
    return 1;
  }
  return 0;
}
