// Background tones: play_tone queues a note for the speaker and returns at
// once; the player sounds the queued notes one after another without a gap
// while the program goes on. The queue holds up to 32 notes waiting behind
// the one that sounds; only a full queue makes play_tone wait.
#pragma once

#include "runtime/numbers.h"

namespace rt {

// Notes the tone queue holds besides the one the player is sounding.
constexpr int tone_queue_capacity = 32;

// Queues `frequency_hz` (37 and up) for `duration_ticks` clock ticks (0 to
// 262144); anything outside is run-time error 5. The note's divisor is
// 1193182 / frequency, its length the duration in 1/32 tick rounded to the
// nearest, at least 1. Waits, tick by tick, only while the queue is full.
// Registers the tone player's end step, which lets every queued note sound.
void play_tone(int16 frequency_hz, float80 duration_ticks);

}  // namespace rt
