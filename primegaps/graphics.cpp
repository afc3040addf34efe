// World points become pixels in extended precision with the window's
// single-precision fields, rounded to nearest, ties to even, into 16 bits;
// a point that does not fit is off the screen. Lines are clipped with
// Cohen-Sutherland outcodes in single precision and drawn with Bresenham's
// algorithm, one pixel per step of the longer axis.
//
// A histogram plots one point per stored prime, so integer points have a
// fast path with the same results (graphics.h): each coordinate of a
// bounded range is converted once per window and then looked up, and counts
// above the row range, whose rows only fall further above the screen (each
// step of the conversion is monotonic), are known to be off the screen
// without converting them.
#include "primegaps/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The table entries of a pixel column and row (graphics.h), off the screen
// outside 0..639 and 0..349.
int32 column_entry(std::optional<int16> column) {
  if (!column || *column < 0 || *column > clip_right) return conversions.off_screen;
  return (*column >> 3) | (0x80 >> (*column & 7)) << 8;
}
int32 row_entry(std::optional<int16> row) {
  if (!row || *row < 0 || *row > clip_bottom) return conversions.off_screen;
  return *row * pc::graphics_bytes_per_row;
}

void forget_conversions() {
  conversions.column.fill(conversions.not_converted);
  conversions.row.fill(conversions.not_converted);
  const bool rows_past_table_above_screen = state.window_active && state.y_up && std::isfinite(state.y_scale) &&
                                            std::rint(unrounded_row(conversions.rows)) < 0;
  if (rows_past_table_above_screen) conversions.row[conversions.rows] = conversions.off_screen;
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
  const std::optional<PixelPoint> point = convert(x, y);
  if (point && on_screen(point->x, point->y))
    video().set_pixel(point->x, point->y, static_cast<uint8_t>(colour & state.highest_colour));
}

void detail::plot_integer_point(int32 x, int32 y, int16 colour) {
  require_graphics_mode();
  const std::optional<PixelPoint> point = convert(x, y);
  state.last_point = LastPoint::integer;
  state.last_integer = {x, y};
  if (conversions.video == &video()) conversions.armed_mode = &video().mode_byte();
  // Fill the table entries this point settles, so that it costs this once.
  if (static_cast<uint32_t>(x) < static_cast<uint32_t>(conversions.columns))
    conversions.column[static_cast<size_t>(x)] = column_entry(round_into_16_bits(unrounded_column(x)));
  if (static_cast<uint32_t>(y) < static_cast<uint32_t>(conversions.rows))
    conversions.row[static_cast<size_t>(y)] = row_entry(round_into_16_bits(unrounded_row(y)));
  if (point && on_screen(point->x, point->y))
    video().set_pixel(point->x, point->y, static_cast<uint8_t>(colour & state.highest_colour));
}

void draw_line(float80 x1, float80 y1, float80 x2, float80 y2, int16 colour) {
  require_graphics_mode();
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
