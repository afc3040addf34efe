// A blank is any byte whose glyph is empty: the space, NUL and the no-break
// space at 0xFF.
#include "runtime/host/stream/screen_text.h"

#include <cstring>

#include "runtime/host/cp437.h"

namespace host {

namespace {

bool is_blank(uint8_t character) { return character == ' ' || character == 0x00 || character == 0xFF; }

}  // namespace

std::string_view ScreenLine::of(const pc::Video& video, int row) {
  const pc::TextCell* cells = &video.cell(row, 0);  // a row's cells lie together
  int length = pc::text_columns;
  while (length > 0 && is_blank(cells[length - 1].character)) --length;
  char* end = bytes_.data();
  for (int column = 0; column < length; ++column) {
    const Utf8Glyph& glyph = cp437_utf8[cells[column].character];
    std::memcpy(end, glyph.bytes, sizeof glyph.bytes);
    end += glyph.length;
  }
  return std::string_view(bytes_.data(), static_cast<size_t>(end - bytes_.data()));
}

int rows_in_use(const pc::Video& video) {
  for (int row = pc::text_rows; row > 0; --row)
    for (int column = 0; column < pc::text_columns; ++column)
      if (!is_blank(video.cell(row - 1, column).character)) return row;
  return 0;
}

}  // namespace host
