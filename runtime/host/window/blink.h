// The adapter's blinking in time: the cursor and the characters whose
// attribute has the blink bit turn on and off at fixed rates from the
// moment the window opened, as the adapter counts its frames.
#pragma once

#include <chrono>

#include "runtime/host/pixels/render.h"

namespace host::window {

// The adapter's rates at its 70 Hz refresh: the cursor turns on or off every
// 8 frames, blinking characters every 16.
constexpr std::chrono::microseconds cursor_blink_half{8'000'000 / 70};
constexpr std::chrono::microseconds character_blink_half{16'000'000 / 70};

// What to draw `since_open` after the window opened: the cursor in the
// first half of each of its periods, blinking characters in the first half
// of theirs.
pixels::RenderOptions blink_phases(std::chrono::nanoseconds since_open);

// How long from `since_open` until either phase next changes (at least 1 ms).
std::chrono::milliseconds until_next_blink(std::chrono::nanoseconds since_open);

}  // namespace host::window
