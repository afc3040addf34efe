// A blank is any byte whose glyph is empty: the space, NUL and the no-break
// space at 0xFF.
#include "runtime/host/stream/screen_text.h"

#include "runtime/host/cp437.h"

namespace host {

namespace {

bool is_blank(uint8_t character) { return character == ' ' || character == 0x00 || character == 0xFF; }

}  // namespace

std::string screen_line(const pc::Video& video, int row) {
  int length = pc::text_columns;
  while (length > 0 && is_blank(video.cell(row, length - 1).character)) --length;
  std::string line;
  for (int column = 0; column < length; ++column) append_glyph(line, video.cell(row, column).character);
  return line;
}

int rows_in_use(const pc::Video& video) {
  for (int row = pc::text_rows; row > 0; --row)
    for (int column = 0; column < pc::text_columns; ++column)
      if (!is_blank(video.cell(row - 1, column).character)) return row;
  return 0;
}

}  // namespace host
