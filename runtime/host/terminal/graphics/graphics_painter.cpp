// Images go out at the area's top left with the cursor hidden; sixel
// images leave the cursor below them, which is why every frame moves it
// back first, and why a sixel image never reaches the terminal's last row:
// the cursor would go below it and the terminal scroll at every frame. Symbol cells are drawn like text cells: a cursor move when
// the terminal's cursor is not already there, a rendition change when the
// pen differs, the glyph.
#include "runtime/host/terminal/graphics/graphics_painter.h"

#include <algorithm>
#include <array>

#include "runtime/host/cp437.h"
#include "runtime/host/pixels/render.h"
#include "runtime/host/terminal/graphics/kitty_image.h"
#include "runtime/host/terminal/graphics/sixel_image.h"
#include "runtime/host/terminal/escape_text.h"

namespace host {

namespace {

Rgb terminal_rgb(pixels::Rgb c) { return Rgb{c.red, c.green, c.blue}; }

}  // namespace

GraphicsPainter::GraphicsPainter(GraphicsKind kind, ColourDepth depth, uint32_t image_id)
    : kind_(kind), depth_(depth), image_id_(image_id) {}

void GraphicsPainter::place(int top_row, int rows, int terminal_rows, CellSize cell) {
  top_row_ = top_row;
  rows_ = std::clamp(rows, 1, pc::text_rows);
  terminal_rows_ = terminal_rows;
  cell_ = cell;
  cleared_ = false;
  shown_.reset();
  cursor_at_.reset();
}

PictureFit GraphicsPainter::image_fit() const {
  const CellSize cell = cell_.width > 0 && cell_.height > 0 ? cell_ : assumed_cell_size;
  const bool last_row_free = kind_ == GraphicsKind::sixel && top_row_ + rows_ >= terminal_rows_ && rows_ > 1;
  return fit_picture(pc::text_columns, last_row_free ? rows_ - 1 : rows_, cell);
}

int GraphicsPainter::rows_covered() const { return kind_ == GraphicsKind::symbols ? rows_ : image_fit().rows; }

void GraphicsPainter::move_to(int row, int column, std::string& out) {
  if (cursor_at_ == std::pair{row, column}) return;
  append_cursor_position(out, row, column);
  cursor_at_ = std::pair{row, column};
}

void GraphicsPainter::clear_area(std::string& out) {
  out += "\x1b[?25l\x1b[0m";
  pen_.reset();
  for (int row = 0; row < rows_; ++row) {
    move_to(top_row_ + row, 0, out);
    out += "\x1b[2K";
  }
  cleared_ = true;
}

void GraphicsPainter::paint(const pc::Video& frame, std::string& out) {
  if (!cleared_) clear_area(out);
  const pixels::Image picture = pixels::render_graphics_screen(frame);
  if (kind_ == GraphicsKind::symbols) {
    paint_symbols(symbol_canvas(frame, picture, rows_), out);
    return;
  }
  const PictureFit fit = image_fit();
  const pixels::Rgb background = pixels::ega_rgb(frame.palette(0));
  const pixels::Image image = fit.width == picture.width && fit.height == picture.height
                                  ? picture
                                  : resample_picture(picture, fit.width, fit.height, background);
  cursor_at_.reset();
  move_to(top_row_, 0, out);
  if (kind_ == GraphicsKind::kitty) {
    append_kitty_image(out, image, KittyPlacement{image_id_, fit.columns, fit.rows});
  } else {
    std::array<pixels::Rgb, 16> registers;
    for (int n = 0; n < 16; ++n) registers[n] = pixels::ega_rgb(frame.palette(n));
    append_sixel_image(out, image, registers);
  }
  cursor_at_.reset();
}

void GraphicsPainter::paint_symbols(const SymbolCanvas& canvas, std::string& out) {
  for (int row = 0; row < canvas.rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) {
      const SymbolCell& cell = canvas.at(row, column);
      if (shown_ && shown_->at(row, column) == cell) continue;
      move_to(top_row_ + row, column, out);
      const Rendition rendition =
          rendition_of(CellColours{terminal_rgb(cell.foreground), terminal_rgb(cell.background), false}, depth_);
      append_rendition_change(out, pen_, rendition, depth_);
      pen_ = rendition;
      append_utf8(out, cell.glyph);
      if (column + 1 < pc::text_columns)
        cursor_at_ = std::pair{top_row_ + row, column + 1};
      else
        cursor_at_.reset();
    }
  shown_ = canvas;
}

int GraphicsPainter::leave(int terminal_rows, int rows_wanted, std::string& out) {
  out += "\x1b[0m";
  pen_.reset();
  int free_row = top_row_ + rows_covered();
  if (const int short_by = free_row + rows_wanted - terminal_rows; short_by > 0) {
    // Line feeds on the bottom row move the picture up into the scrollback.
    cursor_at_.reset();
    move_to(terminal_rows - 1, 0, out);
    out.append(static_cast<size_t>(short_by), '\n');
    free_row -= short_by;
  }
  cursor_at_.reset();
  return std::max(free_row, 0);
}

void GraphicsPainter::hand_back(int terminal_rows, std::string& out) {
  out += "\x1b[0m";
  pen_.reset();
  cursor_at_.reset();
  const int below = top_row_ + rows_covered();
  if (below < terminal_rows) {
    move_to(below, 0, out);
  } else {
    move_to(terminal_rows - 1, 0, out);
    out += '\n';
  }
  out += "\x1b[?25h";
  cursor_at_.reset();
}

}  // namespace host
