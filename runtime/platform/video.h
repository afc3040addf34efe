// The display adapter as the run-time services see it: text memory of the
// 80 x 25 colour text mode, the four-plane frame buffer of mode 10h, the
// hardware cursor, the palette registers and the adapter class.
//
// Video memory is plain state, the same on every machine; the run-time
// services store into it directly as a program stores into B800:0000 or
// A000:0000. What differs between machines is the Display that shows it to a
// person (a terminal, a stream of lines, nothing at all in tests), which
// hears of the few events that memory alone cannot tell: a mode switch, a
// scroll, and the moments when the picture should be brought up to date.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// BIOS video modes used by the suite (interrupt 10h, function 00h).
constexpr uint8_t mode_text_80x25 = 0x03;
constexpr uint8_t mode_ega_640x350 = 0x10;

constexpr int text_columns = 80;
constexpr int text_rows = 25;

// Mode 10h: 640 x 350 pixels, four bit planes, 80 bytes per pixel row.
constexpr int graphics_width = 640;
constexpr int graphics_height = 350;
constexpr int graphics_bytes_per_row = graphics_width / 8;
constexpr int graphics_plane_bytes = graphics_bytes_per_row * graphics_height;
constexpr int graphics_planes = 4;
// Character cells of the graphics text grid are 8 x 14 pixels.
constexpr int glyph_height = 14;

// The adapter class found at start (or forced by the environment).
enum class Adapter : uint8_t { monochrome, cga, hercules, ega, vga };

// True for the adapters that have palette registers and mode 10h.
constexpr bool has_ega_features(Adapter a) { return a == Adapter::ega || a == Adapter::vga; }

// One cell of text memory: character byte, then attribute byte.
struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const TextCell&) const = default;
};

// Cursor start and end scan lines as the BIOS keeps them (CH, CL of
// function 01h); 0x0607 is the colour text mode's underline cursor.
struct CursorShape {
  uint8_t start_line = 6;
  uint8_t end_line = 7;
  bool operator==(const CursorShape&) const = default;
};

// The palette registers after a mode set on a colour display: attribute n
// shows EGA colour n for 0..5 and 7, brown (20) for 6, and 56..63 for 8..15.
constexpr std::array<uint8_t, 16> default_palette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                     56, 57, 58, 59, 60, 61, 62, 63};

class Video;

// What shows video memory to a person. Every call is made on the program's
// thread, so a display may read video memory freely while it runs.
class Display {
 public:
  virtual ~Display() = default;
  // The BIOS is about to switch modes; `video` still holds the screen that
  // is left.
  virtual void before_mode_change(const Video&) {}
  // The BIOS switched to `mode`; memory has been cleared.
  virtual void mode_changed(const Video& video) = 0;
  // Rows top..bottom of the whole-width text screen are about to scroll up by
  // one; `video` still holds the row that leaves (row `top`, 0-based).
  virtual void before_scroll(const Video& video, int top, int bottom) = 0;
  // Bring the picture up to date with video memory. `urgency` says whether
  // the caller is about to wait (a key or tick wait, the end of the program)
  // or merely passing by after a write, where a display may skip the work
  // until its next frame is due.
  enum class Urgency : uint8_t { passing, waiting };
  virtual void present(const Video& video, Urgency urgency) = 0;
};

// The adapter: memory, registers and the BIOS video services that the
// run-time services use. Not thread-safe: only the program's thread uses it.
class Video {
 public:
  explicit Video(Adapter adapter = Adapter::vga);

  // Attaches the display that shows this adapter (none: nothing is shown).
  void attach(Display* display) { display_ = display; }

  Adapter adapter() const { return adapter_; }
  void set_adapter(Adapter adapter) { adapter_ = adapter; }

  // Current BIOS video mode.
  uint8_t mode() const { return mode_; }
  bool in_text_mode() const { return mode_ != mode_ega_640x350; }
  // The mode byte itself (the BIOS keeps it at 0040:0049), for a caller
  // that keeps its address to test the live mode.
  const uint8_t& mode_byte() const { return mode_; }
  // Function 00h: set the mode; clears memory, homes the cursor, loads the
  // default palette and cursor shape.
  void set_mode(uint8_t mode);

  // Text memory of page 0 (B800:0000), row-major, 0-based. In mode 10h the
  // same cells are the text layer: the characters that the BIOS character
  // path wrote (write_graphics_character), with their colours as the
  // attribute; cleared at a mode set and scrolled with the text area, so a
  // front end can read the text of the graphics screen. The cells of one
  // row lie together in column order; rows need not follow one another.
  TextCell& cell(int row, int column) { return text_[memory_row(row) * text_columns + column]; }
  const TextCell& cell(int row, int column) const { return text_[memory_row(row) * text_columns + column]; }

  // Mode 10h frame buffer (A000:0000). Byte `offset` of plane n is byte n
  // of word `offset`, so the four planes of a pixel take one read and one
  // write; plane(n) shows one plane as bytes.
  class PlaneView {
   public:
    uint8_t operator[](int offset) const { return static_cast<uint8_t>((*words_)[static_cast<size_t>(offset)] >> shift_); }
    size_t size() const { return words_->size(); }
    bool operator==(const PlaneView& other) const {
      for (size_t offset = 0; offset < size(); ++offset)
        if ((*this)[static_cast<int>(offset)] != other[static_cast<int>(offset)]) return false;
      return true;
    }

   private:
    friend class Video;
    PlaneView(const std::array<uint32_t, graphics_plane_bytes>& words, int plane) : words_(&words), shift_(8 * plane) {}
    const std::array<uint32_t, graphics_plane_bytes>* words_;
    int shift_;
  };
  PlaneView plane(int n) const { return PlaneView(planes_, n); }
  // The colour (0..15) of one pixel, assembled from the four planes.
  uint8_t pixel(int x, int y) const;
  // The four planes' bytes of a pixel of `colour`: byte n is FFh where bit
  // n of the colour is set, else 00h.
  static constexpr uint32_t plane_fill(uint8_t colour) {
    return ((colour * uint32_t{0x00204081}) & uint32_t{0x01010101}) * uint32_t{0xFF};
  }
  // Sets one pixel to `colour` in all four planes (write mode 2 through the
  // bit mask register); the other pixels of its byte keep their colours.
  // Inline and without branches: one read and one write of the pixel's
  // plane word, as a histogram sets one pixel per point.
  void set_pixel(int x, int y, uint8_t colour) {
    const auto column = static_cast<unsigned>(x);  // 0..639: shifts, not divisions
    set_pixel_at(static_cast<size_t>(y) * graphics_bytes_per_row + (column >> 3),
                 static_cast<uint8_t>(0x80u >> (column & 7)), colour);
  }
  // set_pixel by the pixel's byte offset and its bit in that byte.
  void set_pixel_at(size_t offset, uint8_t bit, uint8_t colour) {
    planes_[offset] = with_pixel(planes_[offset], bit, colour);
  }
  // A plane word with the pixel of `bit` in `colour` and the others as
  // they were.
  static constexpr uint32_t with_pixel(uint32_t word, uint8_t bit, uint8_t colour) {
    const uint32_t bits = bit * uint32_t{0x01010101};
    return (word & ~bits) | (plane_fill(colour) & bits);
  }

  // Function 09h in mode 10h: draws `character` (8 x 14 ROM font) into the
  // text cell at `row`, `column` (0-based), glyph pixels in `colour` (ANDed
  // with 15) and the rest of the cell in colour 0, and records it in the
  // text layer. Costs 14 writes of each plane.
  void write_graphics_character(int row, int column, uint8_t character, uint8_t colour);

  // BIOS rows-minus-one byte (0040:0084); 0 on adapters that leave it unset.
  uint8_t rows_minus_one() const { return rows_minus_one_; }

  // Hardware cursor of page 0 (BIOS cursor position, 0-based) and shape.
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_cursor_position(int row, int column) { cursor_row_ = row; cursor_column_ = column; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }
  // Whether the hardware cursor is shown (function 01h with bit 5 of the
  // start line clears it).
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool visible) { cursor_visible_ = visible; }

  // Palette register n (0..15) holds a 6-bit EGA colour.
  uint8_t palette(int n) const { return palette_[n]; }
  const std::array<uint8_t, 16>& palette() const { return palette_; }
  // Function 10h, subfunction 00h: set one palette register.
  void set_palette(int n, uint8_t colour) { palette_[n] = colour & 0x3F; }
  uint8_t border() const { return border_; }
  // Function 10h, subfunction 01h: set the border (overscan) colour.
  void set_border(uint8_t colour) { border_ = colour & 0x3F; }

  // Function 06h: scrolls rows top..bottom (0-based, whole width) up by one
  // line, filling the bottom row with blanks of `attribute` (text modes) or
  // with colour `attribute` pixels (mode 10h, one 14-pixel text row, the
  // text layer scrolling with it and filled with blanks of colour 0).
  // Text memory moves only the rows outside the window: none for the whole
  // screen.
  void scroll_up(int top, int bottom, uint8_t attribute);

  // Asks the display to show the current state (see Display::Urgency).
  void present(Display::Urgency urgency) {
    if (display_) display_->present(*this, urgency);
  }

 private:
  Display* display_ = nullptr;
  Adapter adapter_;
  uint8_t mode_ = mode_text_80x25;
  uint8_t rows_minus_one_ = text_rows - 1;
  // Text memory is a ring of rows: screen row 0 is row first_row_ of
  // text_, so that a scroll of the whole screen turns the ring instead of
  // moving every cell (the line ends of a long dialogue all scroll).
  int memory_row(int row) const {
    const int turned = row + first_row_;
    return turned < text_rows ? turned : turned - text_rows;
  }
  // Copies screen row `from` onto screen row `to`.
  void copy_row(int from, int to);
  std::array<TextCell, text_columns * text_rows> text_{};
  int first_row_ = 0;
  std::array<uint32_t, graphics_plane_bytes> planes_{};
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  CursorShape cursor_shape_{};
  bool cursor_visible_ = true;
  std::array<uint8_t, 16> palette_ = default_palette;
  uint8_t border_ = 0;
};

}  // namespace pc
