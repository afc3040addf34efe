// The PC screen as pixels, drawn from video memory the way the adapter
// scans it out: the mode 10h screen as 640 x 350 pixels from the four
// planes through the palette registers, the text screen as 720 x 400 pixels
// of 9 x 16 cells in the ROM's 8 x 16 font. One renderer serves every front
// end that shows pixels (a window, terminal images) and the screenshot.
#pragma once

#include <cstdint>

#include "runtime/host/pixels/image.h"
#include "runtime/platform/video.h"

namespace host::pixels {

// Sizes of the two pictures.
constexpr int graphics_screen_width = pc::graphics_width;   // 640
constexpr int graphics_screen_height = pc::graphics_height;  // 350
constexpr int text_cell_width = 9;    // VGA text: 8 font columns and a ninth
constexpr int text_cell_height = 16;
constexpr int text_screen_width = pc::text_columns * text_cell_width;  // 720
constexpr int text_screen_height = pc::text_rows * text_cell_height;   // 400

// Which half of the blink cycle to draw: characters whose attribute has the
// blink bit are shown in the first half and vanish into their background
// in the second.
enum class BlinkPhase : uint8_t { shown, hidden };
// Whether the hardware cursor is drawn (when the adapter shows it at all):
// a caller that blinks the cursor alternates the two.
enum class CursorDrawing : uint8_t { omitted, drawn };

struct RenderOptions {
  BlinkPhase blink = BlinkPhase::shown;
  CursorDrawing cursor = CursorDrawing::omitted;
};

// The screen of the current mode: render_graphics_screen in mode 10h,
// render_text_screen otherwise. Costs one pass over the picture.
Image render_screen(const pc::Video& video, RenderOptions options = {});

// Mode 10h: pixel (x, y) is palette register (planes 3..0 of its bit) shown
// as its EGA colour. The options do not apply (no blink, no cursor).
Image render_graphics_screen(const pc::Video& video);

// The 80 x 25 text screen: each cell's glyph in its foreground colour on
// its background (attribute bits 0..3 and 4..6 through the palette
// registers). The ninth column of a cell is background, except for the
// line-drawing characters C0h..DFh, which repeat their eighth column there
// so that lines join. The cursor, when drawn, covers the lines of the
// cursor shape (start..end of an 8-line cell, doubled for the 16-line cell;
// none when start > end) in the cell's foreground colour.
Image render_text_screen(const pc::Video& video, RenderOptions options = {});

}  // namespace host::pixels
