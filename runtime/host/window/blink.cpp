/*
 * Derives both blink phases and the wait until the next change purely from the time since opening,
 * so no state is kept between calls.
 */
#include "runtime/host/window/blink.h"

#include <algorithm>

namespace host::window {

namespace {

bool in_first_half(std::chrono::nanoseconds since_open, std::chrono::microseconds half) {
  return (since_open / half) % 2 == 0;
}

std::chrono::nanoseconds until_boundary(std::chrono::nanoseconds since_open, std::chrono::microseconds half) {
  // Exactly on a boundary the remainder is 0 and the result is a whole half period, not zero.
  return half - since_open % half;
}

}  // namespace

pixels::RenderOptions blink_phases(std::chrono::nanoseconds since_open) {
  return pixels::RenderOptions{
      in_first_half(since_open, character_blink_half) ? pixels::BlinkPhase::shown : pixels::BlinkPhase::hidden,
      in_first_half(since_open, cursor_blink_half) ? pixels::CursorDrawing::drawn : pixels::CursorDrawing::omitted};
}

std::chrono::milliseconds until_next_blink(std::chrono::nanoseconds since_open) {
  const auto next = std::min(until_boundary(since_open, cursor_blink_half),
                             until_boundary(since_open, character_blink_half));
  // Rounding up keeps a caller from waking just before the change: at 120 ms the cursor's boundary
  // is 108.57 ms away, giving 109.
  return std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(next));
}

}  // namespace host::window
