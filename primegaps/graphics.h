// Graphics: the drawing service of the gap histogram. It sets the 640 x 350,
// 16-colour screen (BIOS mode 10h), maps a world window onto it, and draws
// points and lines in world coordinates straight into display memory, one
// pixel per point, with no buffering. Console text keeps working on that
// screen through the BIOS character path (runtime/console).
#pragma once

#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "runtime/held_variable.h"
#include "runtime/numbers.h"
#include "runtime/platform/video.h"

namespace rt {

// The screen mode number of the 640 x 350, 16-colour screen.
constexpr int16 screen_mode_ega_640x350 = 9;

// A pixel position of the graphics cursor.
struct PixelPoint {
  int16 x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// Which kind of coordinates the last converted point had; `pixel`: its
// pixel was fixed when a new window was set.
enum class LastPoint : uint8_t { none, extended, integer, pixel };

// The graphics state; one instance, process-wide.
struct Graphics {
  // The world window: active, the sorted corners and the scales
  // 639 / (x_max - x_min) and 349 / (y_max - y_min), each computed in
  // extended precision and stored in single precision; y grows upward.
  bool window_active = false;
  float32 x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  float32 x_scale = 0, y_scale = 0;
  bool y_up = false;
  // The world coordinates of the last point converted by any drawing
  // operation, on screen or not (none since the mode was set).
  LastPoint last_point = LastPoint::none;
  float80 last_x = 0, last_y = 0;
  struct alignas(8) IntegerPoint {
    int32 x = 0, y = 0;
  } last_integer;
  PixelPoint last_pixel;
  // The colour of operations that give none, and the mask of every colour.
  uint8_t foreground_colour = 15;
  uint8_t highest_colour = 15;
};

// The graphics state.
const Graphics& graphics();
// The graphics cursor: the pixel of the last point converted, on screen or
// not, (320, 175) after set_screen_mode. A coordinate that does not fit in
// 16 bits shows as -32768, as the 16-bit store of the conversion leaves it.
// The pixel is worked out when asked for, so plotting pays nothing for it.
PixelPoint graphics_cursor();

// Mode 9 sets the 640 x 350 screen (clearing it): text cursor to row 1,
// column 1, world window off, graphics cursor (320, 175), foreground and
// text colour 15. Needs an EGA or VGA adapter; any other adapter or mode is
// run-time error 5, and nothing changes.
void set_screen_mode(int16 mode);
// Maps the rectangle of corners (x1, y1) and (x2, y2) onto the screen, y
// upward. Text mode, or x1 = x2, or y1 = y2: run-time error 5.
void set_world_window(float32 x1, float32 y1, float32 x2, float32 y2);
// Sets the pixel of world point (x, y) to `colour`, when it is on the
// screen; text mode: run-time error 5. Costs one conversion and one pixel.
void plot_point(float80 x, float80 y, int16 colour);
// plot_point of integer coordinates, with the same result (below).
inline void plot_point(int32 x, int32 y, int16 colour);
// Draws the line between two world points, clipped to the screen, both end
// pixels included; text mode: run-time error 5.
void draw_line(float80 x1, float80 y1, float80 x2, float80 y2, int16 colour);
// draw_line in the foreground colour.
void draw_line(float80 x1, float80 y1, float80 x2, float80 y2);

// Forgets the state, the screen drawn on included. A program that uses
// Graphics calls it at its start (with the reset of its variables), since
// the state outlives the machine of an earlier run.
void reset_graphics();

namespace detail {

// What the fast path of integer points knows. A conversion only rises or
// only falls along its axis, so the integers that land on the screen form
// one run on each axis, worked out when the window is set: a point outside
// either run is off the screen without converting it, and one inside is
// looked up by its place in the runs. The pixel of each place is converted
// by the extended-precision rule on first use and kept until the window
// changes: the rounding costs far more than the rest of a point, and a
// histogram converts the same few thousand values again and again.
struct IntegerConversions {
  // The runs: `xs_on_screen` integers from `first_x` (taken as unsigned,
  // so that x - first_x is the place), and likewise for y.
  uint32_t first_x = 0, first_y = 0;
  uint64_t xs_on_screen = 0, ys_on_screen = 0;
  // The places with an entry of their own: the first 16384 columns and
  // 131072 rows of the runs.
  static constexpr uint32_t columns = 16384;
  static constexpr uint32_t rows = 131072;
  // For each column place: how many row places from `first_y` land on the
  // screen in that column (ys_on_screen in the run of xs, 0 elsewhere), so
  // that one compare tells whether a point is on the screen.
  std::array<uint64_t, columns> rows_at{};
  // An entry is where its pixel lies, or not_converted: for a column, its
  // byte in the pixel row with its bit in that byte above bit 8; for a
  // row, the offset of the row's first byte.
  static constexpr int32 not_converted = -1;
  std::array<int32, columns> column{};
  std::array<int32, rows> row{};
  // The mode byte of the screen being drawn on while the last point
  // converted was an integer point of a graphics mode, else a byte that is
  // no mode: the fast path tests the live mode through it, and needs no note
  // of the kind of the last point.
  const uint8_t* armed_mode = &unarmed;
  static constexpr uint8_t unarmed = 0xFF;
  // For each column place, a run of row places where a held loop's point
  // (HeldPlot) writes nothing: its pixel holds the loop's colour already,
  // since the loop drew it, or it is off the screen. The run's first y
  // (its first row place plus first_y) and its length lie apart, so that a
  // subtraction and a compare, each with its table entry as operand, test
  // a point. The runs hold only while nothing else draws: they are
  // forgotten at the loop's take-back after a slow path, at any drawing
  // outside it, and with the window. Entries from `settled_end` on are
  // empty.
  std::array<uint32_t, columns> settled_first_y{}, settled_length{};
  uint32_t settled_end = 0;
  // The screen being drawn on (null until a mode set).
  pc::Video* video = nullptr;
};
extern IntegerConversions integer_conversions;
extern Graphics graphics_state;

// The point (x, y), built in one register so that noting it is one store.
inline Graphics::IntegerPoint integer_point(int32 x, int32 y) {
  const uint64_t both = static_cast<uint32_t>(x) | uint64_t{static_cast<uint32_t>(y)} << 32;
  return std::bit_cast<Graphics::IntegerPoint>(both);
}

// The fast path of an integer point whose column place is in the table, on
// a screen whose mode allows it: false when the point's pixel is not
// converted yet (the whole way must settle it), else true, with the pixel
// set when the point is on the screen.
[[gnu::always_inline]] inline bool plot_on_screen(uint32_t column_place, uint32_t row_place, int16 colour) {
  IntegerConversions& c = integer_conversions;
  if (row_place >= c.rows_at[column_place]) return true;
  if (row_place >= c.rows) return false;
  const int32 column = c.column[column_place], row = c.row[row_place];
  if ((column | row) < 0) return false;
  c.video->set_pixel_at(static_cast<size_t>(row + (column & 0xFF)), static_cast<uint8_t>(column >> 8),
                        static_cast<uint8_t>(colour & graphics_state.highest_colour));
  return true;
}

// The integer point the fast path does not settle, the whole way.
void plot_integer_point(int32 x, int32 y, int16 colour);

// Empties the settled runs.
[[gnu::cold]] void forget_settled();

// A held loop's point outside the settled runs (HeldPlot): drawn as
// plot_point draws it, and its column's run settled from it while the
// screen's mode lets the fast path draw.
void plot_unsettled(int32 x, int32 y, int16 colour);

}  // namespace detail

// An integer point costs one test of the mode and its column place, one
// table load and compare, and off the screen the note of the last point; on
// the screen also two table loads, a test of the entries and one read and
// one write of the pixel's plane word. Anything else goes the whole way.
// Always inlined: the scan loop it sits in is too large for the compiler to
// inline it by itself.
[[gnu::always_inline]] inline void plot_point(int32 x, int32 y, int16 colour) {
  detail::IntegerConversions& c = detail::integer_conversions;
  const uint32_t column_place = static_cast<uint32_t>(x) - c.first_x;
  const uint32_t row_place = static_cast<uint32_t>(y) - c.first_y;
  if ((*c.armed_mode == pc::mode_ega_640x350) & (column_place < c.columns) & (c.settled_end == 0)) [[likely]] {
    if (detail::plot_on_screen(column_place, row_place, colour)) {
      detail::graphics_state.last_integer = detail::integer_point(x, y);
      return;
    }
  }
  detail::plot_integer_point(x, y, colour);
}

// What a loop of integer points in one colour holds of the plotting state,
// as Held holds a variable (runtime/held_variable.h): the runs of settled
// points (IntegerConversions::settled_first_y and settled_length), which
// it fills as it plots and forgets at each take_back after a slow path,
// since a handler may have drawn. A point in a settled run costs two table
// operands, a compare and the note of the last point: a histogram's column
// rises through one pixel for hundreds of counts, and past the top of the
// screen for good. Runs are settled only while the screen's mode lets the
// fast path draw, and everything that changes the mode or the last point's
// kind forgets them, so a point in a run needs no test of the mode. A point
// outside the runs is drawn aside (call_aside), and the take-back that ends
// that call keeps the runs it settled. Drawing beside the loop forgets the
// runs too; console text does not, so between take-backs the loop prints
// nothing on the screen. It keeps nothing back, so it has nothing to write
// back.
class HeldPlot {
 public:
  explicit HeldPlot(int16 colour) : colour_(colour) { take_back(); }
  HeldPlot(const HeldPlot&) = delete;
  HeldPlot& operator=(const HeldPlot&) = delete;

  [[gnu::always_inline]] void write_back() const {}
  [[gnu::always_inline]] void take_back() {
    if (!settling_ && detail::integer_conversions.settled_end != 0) [[unlikely]] detail::forget_settled();
  }

 private:
  template <class Holder>
  friend void plot_point(Holder& holder, HeldPlot& held, int32 x, int32 y);

  const int16 colour_;
  // Set while the loop's own point outside the runs is drawn aside. Known
  // at each take-back site, so the test costs nothing.
  bool settling_ = false;
};

// plot_point in the loop's colour, settled points first, in a statement of
// the loop that `holder` holds the plot for.
template <class Holder>
[[gnu::always_inline]] inline void plot_point(Holder& holder, HeldPlot& held, int32 x, int32 y) {
  const detail::IntegerConversions& c = detail::integer_conversions;
  const uint32_t column_place = static_cast<uint32_t>(x) - c.first_x;
  if (column_place < c.columns) [[likely]] {
    if (static_cast<uint32_t>(y) - c.settled_first_y[column_place] < c.settled_length[column_place]) [[likely]] {
      Graphics::IntegerPoint& last = detail::graphics_state.last_integer;
      last.x = x;
      last.y = y;
      return;
    }
  }
  [[unlikely]] held.settling_ = true;
  const int16 colour = held.colour_;
  call_aside(holder, [=] { detail::plot_unsettled(x, y, colour); });
  held.settling_ = false;
}

}  // namespace rt
