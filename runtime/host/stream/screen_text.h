// Rows of the PC's text screen as lines of UTF-8 text: every byte is its
// code page 437 glyph, colours are dropped, trailing blanks are cut.
#pragma once

#include <array>
#include <string_view>

#include "runtime/platform/video.h"

namespace host {

// One row as a line, built in place: a row leaves the screen at every line
// a program ends at the bottom, so the conversion allocates nothing.
class ScreenLine {
 public:
  // Row `row` (0-based) of text memory as UTF-8, without trailing blanks;
  // the text lives in this object until the next call. Costs one table
  // look-up and one four-byte copy a column.
  std::string_view of(const pc::Video& video, int row);

 private:
  // Three bytes for each glyph at most, and room for the four-byte copy
  // of the last one.
  std::array<char, pc::text_columns * 3 + 1> bytes_{};
};

// The number of rows down to the last one that shows a glyph (0 when the
// whole screen is blank).
int rows_in_use(const pc::Video& video);

}  // namespace host
