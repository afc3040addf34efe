// The BIOS video services over plain video memory. The same code serves the
// virtual and the host machine; only the attached Display differs.
#include "runtime/platform/video.h"

#include <algorithm>

#include "runtime/platform/rom_font.h"

namespace pc {

Video::Video(Adapter adapter) : adapter_(adapter) {}

void Video::set_mode(uint8_t mode) {
  if (display_) display_->before_mode_change(*this);
  mode_ = mode;
  text_.fill(TextCell{});
  first_row_ = 0;
  planes_.fill(0);
  cursor_row_ = 0;
  cursor_column_ = 0;
  cursor_shape_ = CursorShape{};
  cursor_visible_ = true;
  palette_ = default_palette;
  border_ = 0;
  if (display_) display_->mode_changed(*this);
}

uint8_t Video::pixel(int x, int y) const {
  const int offset = y * graphics_bytes_per_row + x / 8;
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  uint8_t colour = 0;
  for (int n = 0; n < graphics_planes; ++n)
    if ((planes_[offset] >> (8 * n)) & bit) colour |= static_cast<uint8_t>(1 << n);
  return colour;
}

void Video::write_graphics_character(int row, int column, uint8_t character, uint8_t colour) {
  const auto& glyph = rom_font_8x14[character];
  const uint32_t fill = plane_fill(colour & 0x0F);
  for (int line = 0; line < glyph_height; ++line) {
    const int offset = (row * glyph_height + line) * graphics_bytes_per_row + column;
    planes_[static_cast<size_t>(offset)] = fill & (glyph[line] * uint32_t{0x01010101});
  }
  cell(row, column) = TextCell{character, colour};
}

void Video::scroll_up(int top, int bottom, uint8_t attribute) {
  if (display_) display_->before_scroll(*this, top, bottom);
  // The ring turns by one row, so that every screen row shows the row that
  // was below it; the rows outside the window then go back to their
  // places: those above it first, bottom-most first (the top row of the
  // screen now shows at the bottom), then those below it, from the bottom.
  first_row_ = memory_row(1);
  for (int row = top - 1; row >= 0; --row) copy_row(row == 0 ? text_rows - 1 : row - 1, row);
  for (int row = text_rows - 1; row > bottom; --row) copy_row(row - 1, row);
  std::fill_n(&cell(bottom, 0), text_columns, TextCell{' ', in_text_mode() ? attribute : uint8_t{0}});
  if (in_text_mode()) return;
  const int row_bytes = graphics_bytes_per_row * glyph_height;
  auto first = planes_.begin() + top * row_bytes;
  auto last = planes_.begin() + (bottom + 1) * row_bytes;
  std::copy(first + row_bytes, last, first);
  std::fill(last - row_bytes, last, plane_fill(attribute & 0x0F));
}

void Video::copy_row(int from, int to) { std::copy_n(&cell(from, 0), text_columns, &cell(to, 0)); }

}  // namespace pc
