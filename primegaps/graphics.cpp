// World points become pixels in extended precision with the window's
// single-precision fields, rounded to nearest, ties to even, into 16 bits;
// a point that does not fit is off the screen. Lines are clipped with
// Cohen-Sutherland outcodes in single precision and drawn with Bresenham's
// algorithm, one pixel per step of the longer axis.
//
// A histogram plots one point per stored prime, so integer points have a
// fast path with the same results (graphics.h): the integers that land on
// the screen are worked out per window as one run on each axis (each step
// of the conversion is monotonic), a point outside them is off the screen
// without converting it, and each place in the runs is converted once per
// window and then looked up.
#include "primegaps/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/program.h"

namespace rt {

namespace detail {
IntegerConversions integer_conversions;
Graphics graphics_state;
}  // namespace detail

namespace {

Graphics& state = detail::graphics_state;
detail::IntegerConversions& conversions = detail::integer_conversions;

// The clip rectangle: the whole screen.
constexpr int clip_right = pc::graphics_width - 1;    // 639
constexpr int clip_bottom = pc::graphics_height - 1;  // 349
constexpr PixelPoint cursor_after_mode_set{320, 175};

pc::Video& video() { return machine().video(); }

void require_graphics_mode() {
  if (video().in_text_mode()) raise_run_error(error_code::illegal_function_call);
}

// Rounds to nearest, ties to even, into 16 bits; none when it does not fit.
std::optional<int16> round_into_16_bits(float80 value) {
  const float80 rounded = std::rint(value);  // the default mode: to nearest, ties to even
  if (!(rounded >= -32768.0L && rounded <= 32767.0L)) return std::nullopt;
  // Through double, which holds it exactly: that conversion truncates
  // without switching the x87 rounding mode.
  return static_cast<int16>(static_cast<double>(rounded));
}

// The pixel column and row of world coordinates, before rounding.
float80 unrounded_column(float80 x) { return state.window_active ? (x - state.x_min) * state.x_scale : x; }
float80 unrounded_row(float80 y) {
  if (!state.window_active) return y;
  return state.y_up ? clip_bottom - (y - state.y_min) * state.y_scale : (y - state.y_min) * state.y_scale;
}

bool on_screen(int x, int y) { return x >= 0 && x <= clip_right && y >= 0 && y <= clip_bottom; }

// The pixel of a world point; none when a coordinate does not fit in 16
// bits. The point becomes the last point converted.
std::optional<PixelPoint> convert(float80 x, float80 y) {
  state.last_point = LastPoint::extended;
  conversions.armed_mode = &conversions.unarmed;
  state.last_x = x;
  state.last_y = y;
  const std::optional<int16> column = round_into_16_bits(unrounded_column(x));
  const std::optional<int16> row = round_into_16_bits(unrounded_row(y));
  if (!column || !row) return std::nullopt;
  return PixelPoint{*column, *row};
}

// The table entries of a pixel column and row (graphics.h); not converted
// (the slow path each time) outside 0..639 and 0..349, which a place in
// the runs never is.
int32 column_entry(std::optional<int16> column) {
  if (!column || *column < 0 || *column > clip_right) return conversions.not_converted;
  return (*column >> 3) | (0x80 >> (*column & 7)) << 8;
}
int32 row_entry(std::optional<int16> row) {
  if (!row || *row < 0 || *row > clip_bottom) return conversions.not_converted;
  return *row * pc::graphics_bytes_per_row;
}

// The run of integers (int32) whose rounded pixel coordinate, by
// `unrounded`, lies in 0..last: its first one and its length. The
// conversion only rises or only falls (each of its steps does), so a
// binary search from each end finds the run; with a scale that is not
// finite nothing lands on the screen.
struct Run {
  uint32_t first = 0;
  uint64_t length = 0;
};
Run on_screen_run(float80 (*unrounded)(float80), float32 scale, int last) {
  if (!std::isfinite(scale)) return {};
  const auto pixel = [&](int64 v) { return std::rint(unrounded(static_cast<float80>(v))); };
  constexpr int64 lowest = std::numeric_limits<int32>::min(), highest = std::numeric_limits<int32>::max();
  const bool rising = pixel(lowest) <= pixel(highest);
  // Whether v lies before the run, and whether it lies past it.
  const auto before = [&](int64 v) { return rising ? pixel(v) < 0 : pixel(v) > last; };
  const auto past = [&](int64 v) { return rising ? pixel(v) > last : pixel(v) < 0; };
  // The first v of lowest..highest + 1 for which `reached` holds (it holds
  // from some v on).
  const auto first_where = [&](auto reached) {
    int64 low = lowest, high = highest + 1;
    while (low < high) {
      const int64 middle = low + (high - low) / 2;
      if (reached(middle))
        high = middle;
      else
        low = middle + 1;
    }
    return low;
  };
  const int64 first = first_where([&](int64 v) { return !before(v); });
  const int64 end = first_where(past);
  if (end <= first) return {};
  return {static_cast<uint32_t>(static_cast<int32>(first)), static_cast<uint64_t>(end - first)};
}

void forget_conversions() {
  detail::forget_settled();
  conversions.column.fill(conversions.not_converted);
  conversions.row.fill(conversions.not_converted);
  const Run xs = on_screen_run(unrounded_column, state.window_active ? state.x_scale : 1, clip_right);
  const Run ys = on_screen_run(unrounded_row, state.window_active ? state.y_scale : 1, clip_bottom);
  conversions.first_x = xs.first;
  conversions.xs_on_screen = xs.length;
  conversions.first_y = ys.first;
  conversions.ys_on_screen = ys.length;
  for (uint32_t place = 0; place < conversions.columns; ++place)
    conversions.rows_at[place] = place < xs.length ? ys.length : 0;
}

// Cohen-Sutherland outcodes.
enum Outcode : unsigned { inside = 0, left = 1, right = 2, above = 4, below = 8 };

unsigned outcode(int x, int y) {
  unsigned code = inside;
  if (x < 0) code |= left;
  if (x > clip_right) code |= right;
  if (y < 0) code |= above;
  if (y > clip_bottom) code |= below;
  return code;
}

// Clips the segment to the screen; false when none of it is visible. The
// intersections are computed in single precision and rounded to the
// nearest pixel. Each end meets each edge at most once, so a segment that
// still is not settled after that (rounding can push an end back across an
// edge) is taken as invisible rather than clipped for ever.
bool clip(int& x1, int& y1, int& x2, int& y2) {
  unsigned code1 = outcode(x1, y1), code2 = outcode(x2, y2);
  for (int clips = 0; clips < 8; ++clips) {
    if ((code1 | code2) == inside) return true;
    if (code1 & code2) return false;
    const unsigned code = code1 != inside ? code1 : code2;
    const float32 dx = static_cast<float32>(x2 - x1), dy = static_cast<float32>(y2 - y1);
    float32 x, y;
    if (code & below) {
      x = static_cast<float32>(x1) + dx * (static_cast<float32>(clip_bottom - y1) / dy);
      y = clip_bottom;
    } else if (code & above) {
      x = static_cast<float32>(x1) + dx * (static_cast<float32>(0 - y1) / dy);
      y = 0;
    } else if (code & right) {
      y = static_cast<float32>(y1) + dy * (static_cast<float32>(clip_right - x1) / dx);
      x = clip_right;
    } else {
      y = static_cast<float32>(y1) + dy * (static_cast<float32>(0 - x1) / dx);
      x = 0;
    }
    const int cx = static_cast<int>(std::nearbyint(x)), cy = static_cast<int>(std::nearbyint(y));
    if (code == code1) {
      x1 = cx, y1 = cy, code1 = outcode(x1, y1);
    } else {
      x2 = cx, y2 = cy, code2 = outcode(x2, y2);
    }
  }
  return false;
}

// Bresenham's line from end to end, both end pixels included.
void draw_segment(int x1, int y1, int x2, int y2, uint8_t colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    video().set_pixel(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    const int doubled = 2 * error;
    if (doubled >= dy) error += dy, x1 += sx;
    if (doubled <= dx) error += dx, y1 += sy;
  }
}

}  // namespace

const Graphics& graphics() { return state; }

PixelPoint graphics_cursor() {
  if (state.last_point == LastPoint::none) return cursor_after_mode_set;
  if (state.last_point == LastPoint::pixel) return state.last_pixel;
  const bool integer = state.last_point == LastPoint::integer;
  const float80 x = integer ? state.last_integer.x : state.last_x;
  const float80 y = integer ? state.last_integer.y : state.last_y;
  return PixelPoint{round_into_16_bits(unrounded_column(x)).value_or(INT16_MIN),
                    round_into_16_bits(unrounded_row(y)).value_or(INT16_MIN)};
}

void reset_graphics() {
  state = Graphics{};
  conversions.video = nullptr;
  conversions.armed_mode = &conversions.unarmed;
  forget_conversions();
}

void set_screen_mode(int16 mode) {
  if (mode != screen_mode_ega_640x350 || !pc::has_ega_features(hardware().adapter))
    raise_run_error(error_code::illegal_function_call);
  video().set_mode(pc::mode_ega_640x350);
  reset_graphics();
  conversions.video = &video();
  console().text_attribute = state.highest_colour;
  set_cursor(1, 1);
}

void set_world_window(float32 x1, float32 y1, float32 x2, float32 y2) {
  require_graphics_mode();
  if (x1 == x2 || y1 == y2) raise_run_error(error_code::illegal_function_call);
  // The cursor keeps the pixel of the old window; the fast path, which
  // notes integer points only, waits for the next point.
  state.last_pixel = graphics_cursor();
  state.last_point = LastPoint::pixel;
  conversions.armed_mode = &conversions.unarmed;
  state.x_min = std::min(x1, x2);
  state.x_max = std::max(x1, x2);
  state.y_min = std::min(y1, y2);
  state.y_max = std::max(y1, y2);
  state.x_scale = static_cast<float32>(clip_right / (static_cast<float80>(state.x_max) - state.x_min));
  state.y_scale = static_cast<float32>(clip_bottom / (static_cast<float80>(state.y_max) - state.y_min));
  state.y_up = true;
  state.window_active = true;
  forget_conversions();
}

void plot_point(float80 x, float80 y, int16 colour) {
  require_graphics_mode();
  detail::forget_settled();
  const std::optional<PixelPoint> point = convert(x, y);
  if (point && on_screen(point->x, point->y))
    video().set_pixel(point->x, point->y, static_cast<uint8_t>(colour & state.highest_colour));
}

namespace {

// plot_integer_point, keeping the settled runs: for the held loop's own
// points, which draw in its colour.
void plot_integer_point_keeping_runs(int32 x, int32 y, int16 colour) {
  require_graphics_mode();
  const std::optional<PixelPoint> point = convert(x, y);
  state.last_point = LastPoint::integer;
  state.last_integer = {x, y};
  if (conversions.video == &video()) conversions.armed_mode = &video().mode_byte();
  // Fill the table entries this point settles, so that it costs this once.
  const uint32_t column_place = static_cast<uint32_t>(x) - conversions.first_x;
  const uint32_t row_place = static_cast<uint32_t>(y) - conversions.first_y;
  if (column_place < conversions.xs_on_screen && column_place < conversions.columns)
    conversions.column[column_place] = column_entry(round_into_16_bits(unrounded_column(x)));
  if (row_place < conversions.ys_on_screen && row_place < conversions.rows)
    conversions.row[row_place] = row_entry(round_into_16_bits(unrounded_row(y)));
  if (point && on_screen(point->x, point->y))
    video().set_pixel(point->x, point->y, static_cast<uint8_t>(colour & state.highest_colour));
}

// The run of row places from `row_place` in the column of
// `column_place` where a point of the held colour writes nothing, after a
// point there was drawn: past the screen's rows, the rest of the row
// places; on the screen, the converted places that share its pixel row.
uint64_t settled_run(uint32_t column_place, uint32_t row_place) {
  const auto run = [](uint32_t first, uint32_t length) { return first | uint64_t{length} << 32; };
  const uint64_t rows_on_screen = conversions.rows_at[column_place];
  if (row_place >= rows_on_screen) {
    const auto first = static_cast<uint32_t>(rows_on_screen);
    return run(first, first == 0 ? UINT32_MAX : 0 - first);
  }
  if (row_place >= conversions.rows || conversions.column[column_place] == conversions.not_converted) return 0;
  const int32 row = conversions.row[row_place];
  if (row == conversions.not_converted) return 0;
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(rows_on_screen, conversions.rows));
  uint32_t past = row_place + 1;
  while (past < end && conversions.row[past] == row) ++past;
  return run(row_place, past - row_place);
}

// IntegerConversions::columns while the fast path may draw (the screen's
// mode allows it), else 0.
uint32_t armed_columns() {
  return *conversions.armed_mode == pc::mode_ega_640x350 ? conversions.columns : 0;
}

}  // namespace

void detail::forget_settled() {
  std::fill_n(conversions.settled_first_y.begin(), conversions.settled_end, 0);
  std::fill_n(conversions.settled_length.begin(), conversions.settled_end, 0);
  conversions.settled_end = 0;
}

void detail::plot_integer_point(int32 x, int32 y, int16 colour) {
  forget_settled();
  plot_integer_point_keeping_runs(x, y, colour);
}

void detail::plot_unsettled(int32 x, int32 y, int16 colour) {
  const uint32_t column_place = static_cast<uint32_t>(x) - conversions.first_x;
  const uint32_t row_place = static_cast<uint32_t>(y) - conversions.first_y;
  uint32_t columns = armed_columns();
  if (column_place < columns && plot_on_screen(column_place, row_place, colour)) {
    state.last_integer = integer_point(x, y);
  } else {
    plot_integer_point_keeping_runs(x, y, colour);
    columns = armed_columns();
  }
  if (column_place < columns) {
    const uint64_t run = settled_run(column_place, row_place);
    conversions.settled_first_y[column_place] = static_cast<uint32_t>(run) + conversions.first_y;
    conversions.settled_length[column_place] = static_cast<uint32_t>(run >> 32);
    conversions.settled_end = std::max(conversions.settled_end, column_place + 1);
  }
}

void draw_line(float80 x1, float80 y1, float80 x2, float80 y2, int16 colour) {
  require_graphics_mode();
  detail::forget_settled();
  const std::optional<PixelPoint> start = convert(x1, y1);
  const std::optional<PixelPoint> end = convert(x2, y2);
  if (!start || !end) return;
  int ax = start->x, ay = start->y, bx = end->x, by = end->y;
  if (clip(ax, ay, bx, by)) draw_segment(ax, ay, bx, by, static_cast<uint8_t>(colour & state.highest_colour));
}

void draw_line(float80 x1, float80 y1, float80 x2, float80 y2) {
  draw_line(x1, y1, x2, y2, state.foreground_colour);
}

}  // namespace rt
