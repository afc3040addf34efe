// Event traps: handlers of the program attached to keys and to a periodic
// timer. Two hooks on the interrupt side (the keyboard interrupt and the
// user timer tick) only record events: they set a trap's pending flag and
// the summary bits of the attention byte. The handlers run in the program's
// own flow, at most one per poll, when a statement boundary or a wait calls
// poll_events. With nothing pending a poll costs one byte test.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/numbers.h"
#include "runtime/statement.h"

namespace rt {

// A handler: a routine of the program without arguments or result; it
// returns, or ends the program.
using TrapHandler = void (*)();

// Trap numbers. Keys 1..31 are numbered as the program names them; the
// timer trap is kept beside them under number 0.
namespace trap {
constexpr int timer = 0;
constexpr int first_key = 1;  // F1; F1..F10 are keys 1..10
constexpr int f10 = 10;
constexpr int up_arrow = 11;
constexpr int left_arrow = 12;
constexpr int right_arrow = 13;
constexpr int down_arrow = 14;
constexpr int first_trap_key = 15;  // 15..29: keys the program defines
constexpr int last_trap_key = 29;
constexpr int f11 = 30;
constexpr int f12 = 31;
constexpr int last_key = 31;
}  // namespace trap

// What a trap does with its events: off (not recorded), on (recorded and
// dispatched), running (its handler is executing; recorded and held).
enum class TrapState : uint8_t { off, on, running };

// The state and pending flag of one trap, read together.
struct TrapStatus {
  TrapState state = TrapState::off;
  bool pending = false;
  bool operator==(const TrapStatus&) const = default;
};

// Defines trap key `n` (15..29): byte 0 of `definition` is the required
// shift state, byte 1 the scan code, an optional byte 2 the shift-state bits
// to ignore (else Scroll Lock). Other numbers or lengths: run-time error 5.
void define_trap_key(int16 n, std::string_view definition);
// Sets the handler of key `n` (1..31, else error 5); the state is unchanged.
void set_key_handler(int16 n, TrapHandler handler);
// Switches key trap `n` (1..31, else error 5) on, unless its handler runs;
// the keyboard learns that the program takes keys through traps.
void key_trap_on(int16 n);
// Sets the timer interval (0..86400 s, else error 5) and its handler; the
// countdown starts over.
void set_timer_handler(float80 seconds, TrapHandler handler);
// Installs the timer-tick hook on first use, starts the tick source, and
// switches the timer trap on (unless its handler runs).
void timer_trap_on();

// Runs the handler of one pending event, if any trap that is pending and on
// has one: the timer first, then keys 1..14, 30, 31, then keys 15..29.
void dispatch_event();

// Calls dispatch_event if the summary bits are set (the rest of the
// attention byte is the machine's).
void dispatch_if_pending();

// The statement boundary poll: one byte test when nothing is pending. The
// whole attention byte is tested, which compiles to a test the processor
// fuses with its branch; the machine's bit alone costs a call.
inline void poll_events() {
  if (attention.load(std::memory_order_relaxed) != 0) [[unlikely]]
    dispatch_if_pending();
}

// The number of clock ticks in `seconds` (0..86400, else error 5), rounded
// to the nearest tick, ties to even.
uint32_t ticks_for_seconds(float80 seconds);

// How many handlers have returned to a poll so far; a wait that sees it
// change during its poll ends at the next clock tick.
uint64_t handlers_returned();

// Starts the machine's tick source and registers the end step that removes
// the timer-tick hook and stops the source again (timer trap, waits).
void start_tick_source();

// The state and pending flag of trap `n` (trap::timer or a key number).
TrapStatus trap_status(int n);
// Whether the summary bits of the attention byte agree with the traps that
// are pending and on, read under the traps' lock (a self-check).
bool summary_flag_agrees();

// Installs the keyboard hook (program start).
void install_keyboard_hook();
// Removes the keyboard hook (program end).
void remove_keyboard_hook();
// All traps off, no handlers, no definitions, nothing pending, the timer
// hook forgotten; connects dispatch_event to the statement markers.
void reset_event_traps();

}  // namespace rt
