// The sixel stream decoded back to pixels by a reader written from the
// format's rules, and compared with the picture: the same register for
// every pixel, and registers holding the palette's colours.
#include "runtime/host/terminal/graphics/sixel_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "graphics_screen_fixture.h"
#include "runtime/host/pixels/render.h"
#include "runtime/host/terminal/graphics/picture_fit.h"

namespace {

using host::pixels::Image;
using host::pixels::Rgb;

// What the stream says, kept apart from what it should say: registers hold colour numbers rather
// than colours, and painted_twice counts pixels set again after an earlier paint.
struct DecodedSixel {
  int width = 0, height = 0;            // from the raster attributes
  std::array<std::array<int, 3>, 16> percent{};  // each register's colour
  std::vector<int> registers;           // per pixel, -1 where nothing painted
  int painted_twice = 0;
};

// Leaves the index on the first character that is no digit, so the caller steps over the separator
// itself. Without digits it returns 0 and does not move.
int read_number(const std::string& s, size_t& i) {
  int value = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) value = value * 10 + (s[i++] - '0');
  return value;
}

// Keeps a current colour, column and band while reading. A colour number selects a register and,
// with parameters after it, also defines it; data characters paint six rows downwards and move one
// column right.
DecodedSixel decode(const std::string& s) {
  DecodedSixel d;
  EXPECT_EQ(s.substr(0, 6), "\x1bP9;1q");
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  size_t i = 6;
  EXPECT_EQ(s[i], '"');
  ++i;
  // The comma operator fixes the order: each number is read before the index steps over the
  // semicolon behind it.
  read_number(s, i), ++i, read_number(s, i), ++i;  // pixel aspect 1;1
  d.width = read_number(s, i);
  ++i;
  d.height = read_number(s, i);
  // Starting at -1 tells an unpainted pixel from one painted in register 0.
  d.registers.assign(static_cast<size_t>(d.width) * d.height, -1);
  int colour = 0, x = 0, band = 0;
  const size_t end = s.size() - 2;
  while (i < end) {
    const char c = s[i];
    if (c == '#') {
      ++i;
      colour = read_number(s, i);
      if (i < end && s[i] == ';') {
        ++i;
        EXPECT_EQ(read_number(s, i), 2);  // RGB
        // The step comes before each read because the index stands on the semicolon ahead of the
        // component.
        for (int k = 0; k < 3; ++k) ++i, d.percent[colour][k] = read_number(s, i);
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, where another colour can fill the pixels left
      // open.
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, ++band, ++i;
    } else {
      int count = 1;
      if (c == '!') ++i, count = read_number(s, i);
      // The low bit is the top row: '~' is 0x7E, less 0x3F is 63, all six rows.
      const int bits = s[i++] - 0x3F;
      EXPECT_GE(bits, 0);
      EXPECT_LT(bits, 64);
      for (int n = 0; n < count; ++n, ++x)
        for (int row = 0; row < 6; ++row)
          if (bits & (1 << row)) {
            const int y = band * 6 + row;
            EXPECT_LT(x, d.width);
            EXPECT_LT(y, d.height);
            // The expectations above do not end the loop, so this keeps a pixel outside the
            // picture from being written outside the vector.
            if (x >= d.width || y >= d.height) continue;
            int& reg = d.registers[static_cast<size_t>(y) * d.width + x];
            if (reg >= 0) ++d.painted_twice;
            reg = colour;
          }
    }
  }
  return d;
}

std::array<Rgb, 16> default_registers() {
  std::array<Rgb, 16> registers;
  for (int n = 0; n < 16; ++n) registers[n] = host::pixels::ega_rgb(pc::default_palette[n]);
  return registers;
}

// Encodes, decodes and compares every pixel by colour. Each pixel must be painted exactly once:
// painted_twice rules out a second time, the check for -1 a missing one.
void expect_exact(const Image& picture, const std::array<Rgb, 16>& registers) {
  std::string out;
  host::append_sixel_image(out, picture, registers);
  // Leaves out the opening escape and the two bytes of the terminator, the places where a control
  // byte belongs.
  for (const char c : out.substr(1, out.size() - 3)) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte";
  const DecodedSixel d = decode(out);
  ASSERT_EQ(d.width, picture.width);
  ASSERT_EQ(d.height, picture.height);
  EXPECT_EQ(d.painted_twice, 0);
  for (int n = 0; n < 16; ++n) {
    // Sixel colours run from 0 to 100. Adding 127 rounds to the nearest: 170 gives 17127 / 255 =
    // 67.
    const auto percent = [](uint8_t level) { return (level * 100 + 127) / 255; };
    EXPECT_EQ(d.percent[n], (std::array<int, 3>{percent(registers[n].red), percent(registers[n].green),
                                                 percent(registers[n].blue)}))
        << n;
  }
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int reg = d.registers[static_cast<size_t>(y) * d.width + x];
      ASSERT_GE(reg, 0) << "unpainted at " << x << "," << y;
      ASSERT_EQ(registers[reg], picture.at(x, y)) << x << "," << y;
    }
}

TEST(SixelImage, TheGraphicsScreenDecodesToItsPixels) {
  pc::Video video;
  test_support::draw_histogram_screen(video);
  const Image picture = host::pixels::render_graphics_screen(video);
  expect_exact(picture, default_registers());  // 350 lines: the last band is two lines high
  expect_exact(host::resample_picture(picture, 464, 350, {}), default_registers());
}

TEST(SixelImage, EveryRegisterAndOddSizes) {
  // A picture in all 16 colours of a changed palette, in sizes that cut bands short.
  std::array<Rgb, 16> registers;
  for (int n = 0; n < 16; ++n) registers[n] = host::pixels::ega_rgb(static_cast<uint8_t>(63 - n * 4));
  // 13 and 20 lines leave last bands of one and two lines, while 6 lines fill one band exactly.
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 13}, std::pair{33, 6}, std::pair{100, 20}}) {
    Image picture(width, height);
    // Runs of three equal pixels, shifted by one register from line to line, put several colours
    // in every band that has more than one line.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) picture.set(x, y, registers[(x / 3 + y) % 16]);
    expect_exact(picture, registers);
  }
}

TEST(SixelImage, RunsAreCountedAndColoursOutsideTheRegistersTakeTheNearest) {
  const std::array<Rgb, 16> registers = default_registers();
  Image picture(640, 6);
  std::string out;
  host::append_sixel_image(out, picture, registers);
  EXPECT_NE(out.find("#0!640~"), std::string::npos);
  // Written out singly, the 640 columns alone would exceed this limit.
  EXPECT_LT(out.size(), 300u);
  picture.set(5, 0, Rgb{0xF0, 0xF0, 0x60});  // nearest is yellow, register 14
  // The encoder appends, so the first stream has to go before the second is written.
  out.clear();
  host::append_sixel_image(out, picture, registers);
  const DecodedSixel d = decode(out);
  EXPECT_EQ(d.registers[5], 14);
}

}  // namespace
