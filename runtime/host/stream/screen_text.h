// Rows of the PC's text screen as lines of UTF-8 text: every byte is its
// code page 437 glyph, colours are dropped, trailing blanks are cut.
#pragma once

#include <string>

#include "runtime/platform/video.h"

namespace host {

// Row `row` (0-based) of text memory as UTF-8, without trailing blanks.
std::string screen_line(const pc::Video& video, int row);

// The number of rows down to the last one that shows a glyph (0 when the
// whole screen is blank).
int rows_in_use(const pc::Video& video);

}  // namespace host
