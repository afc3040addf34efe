// Rendering walks video memory once, in the adapter's order. Colours are
// resolved once per picture into a 16-entry table (palette register to
// 24-bit colour), so a palette change recolours everything at the next
// render, as on the PC.
#include "runtime/host/pixels/render.h"

#include <array>

#include "runtime/platform/rom_font.h"

namespace host::pixels {

namespace {

using ColourTable = std::array<Rgb, 16>;

ColourTable colour_table(const pc::Video& video) {
  ColourTable table;
  // A register holding 14h, for example, has bits 2 and 4 set and becomes red AAh, green 55h, blue
  // 0.
  for (int n = 0; n < 16; ++n) table[n] = ega_rgb(video.palette(n));
  return table;
}

constexpr uint8_t attribute_blink = 0x80;

// Characters C0h..DFh repeat their eighth column in the ninth.
constexpr bool extends_to_ninth_column(uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

// The glyph lines (0..15) that the cursor covers, or none.
struct CursorLines {
  // With first above last, the cursor loop in render_text_screen runs zero times.
  int first = 1, last = 0;  // empty
};

CursorLines cursor_lines(pc::CursorShape shape) {
  const int start = shape.start_line & 0x1F, end = shape.end_line & 0x1F;
  if (start > end || start > 7) return {};
  return CursorLines{start * 2, end > 7 ? text_cell_height - 1 : end * 2 + 1};
}

void draw_cell(Image& image, int row, int column, const pc::TextCell& cell, const ColourTable& colours,
               BlinkPhase blink) {
  // Three bits only, because bit 7 of the attribute is blink: 9Fh is colour 15 on background 1,
  // blinking, not background 9.
  const Rgb background = colours[(cell.attribute >> 4) & 0x07];
  const bool vanished = (cell.attribute & attribute_blink) && blink == BlinkPhase::hidden;
  const Rgb foreground = vanished ? background : colours[cell.attribute & 0x0F];
  const auto& glyph = pc::rom_font_8x16[cell.character];
  const int x0 = column * text_cell_width, y0 = row * text_cell_height;
  for (int line = 0; line < text_cell_height; ++line) {
    const uint8_t bits = glyph[line];
    // The font's high bit is the leftmost pixel.
    for (int bit = 0; bit < 8; ++bit) image.set(x0 + bit, y0 + line, (bits & (0x80 >> bit)) ? foreground : background);
    const bool ninth = extends_to_ninth_column(cell.character) && (bits & 0x01);
    image.set(x0 + 8, y0 + line, ninth ? foreground : background);
  }
}

}  // namespace

Image render_screen(const pc::Video& video, RenderOptions options) {
  return video.in_text_mode() ? render_text_screen(video, options) : render_graphics_screen(video);
}

Image render_graphics_screen(const pc::Video& video) {
  const ColourTable colours = colour_table(video);
  Image image(graphics_screen_width, graphics_screen_height);
  // Written straight through with no bounds check or row padding, so graphics_plane_bytes * 8 must
  // not exceed the picture's pixel count: 640 x 350 pixels take 28000 bytes per plane.
  uint8_t* out = image.rgb.data();
  for (int offset = 0; offset < pc::graphics_plane_bytes; ++offset) {
    const uint8_t p0 = video.plane(0)[offset], p1 = video.plane(1)[offset], p2 = video.plane(2)[offset],
                  p3 = video.plane(3)[offset];
    for (int bit = 7; bit >= 0; --bit) {
      // Plane 0 gives the lowest bit: a pixel set in planes 0 and 2 alone is register 5.
      const int index = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1 | ((p2 >> bit) & 1) << 2 | ((p3 >> bit) & 1) << 3;
      const Rgb c = colours[index];
      *out++ = c.red;
      *out++ = c.green;
      *out++ = c.blue;
    }
  }
  return image;
}

Image render_text_screen(const pc::Video& video, RenderOptions options) {
  const ColourTable colours = colour_table(video);
  Image image(text_screen_width, text_screen_height);
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column)
      draw_cell(image, row, column, video.cell(row, column), colours, options.blink);
  const int row = video.cursor_row(), column = video.cursor_column();
  // Drawn after the cells so that it lies over the glyph. The position is tested first because the
  // cell is read and pixels are written from it.
  if (options.cursor == CursorDrawing::drawn && video.cursor_visible() && row >= 0 && row < pc::text_rows &&
      column >= 0 && column < pc::text_columns) {
    // Taken from the attribute, not from what draw_cell painted, so the cursor keeps its colour
    // while a blinking character is hidden.
    const Rgb colour = colours[video.cell(row, column).attribute & 0x0F];
    const CursorLines lines = cursor_lines(video.cursor_shape());
    for (int line = lines.first; line <= lines.last; ++line)
      for (int x = 0; x < text_cell_width; ++x)
        image.set(column * text_cell_width + x, row * text_cell_height + line, colour);
  }
  return image;
}

}  // namespace host::pixels
