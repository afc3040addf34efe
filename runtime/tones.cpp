// The tone queue lives in the speaker: a note is queued when the speaker
// has it and taken by the player when it starts to sound, so the notes that
// wait are those pending behind the first. The speaker reports when notes
// end; a full queue is re-tested at every interrupt, and the tick source
// runs while play_tone waits so that interrupts keep coming, as the
// player's own timer interrupt does on the PC.
#include "runtime/tones.h"

#include <algorithm>

#include "runtime/errors.h"
#include "runtime/platform/clock.h"
#include "runtime/program.h"
#include "runtime/traps.h"

namespace rt {

namespace {

// Below 37 Hz the divisor 1193182 / Hz no longer fits timer channel 2's 16 bits.
constexpr int16 lowest_frequency_hz = 37;
// The longest note: 262144 ticks (2^18), about four hours.
constexpr float80 longest_duration_ticks = 262144;
constexpr float80 length_units_per_tick = 32;

// Notes waiting behind the one that sounds.
int waiting_notes(const pc::Speaker& speaker) { return std::max(0, speaker.pending_notes() - 1); }

// The tone player's end step: every queued note sounds, then the speaker is off.
void finish_tones() { machine().speaker().drain(); }

}  // namespace

void play_tone(int16 frequency_hz, float80 duration_ticks) {
  if (frequency_hz < lowest_frequency_hz || !(duration_ticks >= 0) || duration_ticks > longest_duration_ticks)
    raise_run_error(error_code::illegal_function_call);
  const pc::Note note{static_cast<uint16_t>(static_cast<int>(pc::pit_frequency_hz) / frequency_hz),
                      static_cast<uint32_t>(std::max(1, round_int32(duration_ticks * length_units_per_tick)))};
  register_end_step(EndStep::tone_player, finish_tones);
  pc::Speaker& speaker = machine().speaker();
  if (waiting_notes(speaker) >= tone_queue_capacity) {
    start_tick_source();
    machine().wait_until([&] { return waiting_notes(speaker) < tone_queue_capacity; });
  }
  speaker.play(note);
}

}  // namespace rt
