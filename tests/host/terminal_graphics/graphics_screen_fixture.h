// A graphics screen like the histogram's, for the terminal image tests: the
// white axis along the bottom row, yellow bars of points above some of the
// half-gap columns, a lone point, and a status line written through the
// BIOS character path at the top.
#pragma once

#include <string_view>

#include "runtime/platform/video.h"

namespace test_support {

constexpr uint8_t yellow_colour = 14;
constexpr uint8_t white_colour = 15;

// Text through the BIOS character path, as the console writes it in mode 10h.
inline void put_text(pc::Video& video, int row, int column, std::string_view text, uint8_t colour) {
  for (const char c : text) video.write_graphics_character(row, column++, static_cast<uint8_t>(c), colour);
}

inline void draw_histogram_screen(pc::Video& video) {
  video.set_mode(pc::mode_ega_640x350);
  for (int x = 0; x < pc::graphics_width; ++x) video.set_pixel(x, 349, white_colour);
  const int bars[][2] = {{1, 300}, {2, 220}, {3, 160}, {5, 60}, {10, 9}};
  for (const auto& [half_gap, top] : bars)
    for (int y = 348; y >= top; --y) video.set_pixel(half_gap * 639 / 100, y, yellow_colour);
  video.set_pixel(321, 200, yellow_colour);
  put_text(video, 0, 0, "Up to       1000003            Max dist =  114 at     492113", white_colour);
}

}  // namespace test_support
