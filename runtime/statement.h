// Statement markers. A program passes one between its statements: it records
// the program location (for the error line) and, through the attention byte,
// gives pending events their chance to run. With nothing pending the marker
// costs a store and one byte test.
#pragma once

#include <atomic>
#include <cstdint>

namespace rt {

// Bits of the attention byte tested at every statement boundary.
namespace attention_bit {
// Bits 0..2: the event traps' summary flag (timer, fixed key, trap key).
constexpr uint8_t event_summary = 0x07;
// Bit 6: the display owes a frame that is due; the next marker of either
// kind draws it, so the screen catches up inside loops that never poll.
constexpr uint8_t display = 0x40;
// Bit 7: the machine asked to see statement boundaries.
constexpr uint8_t machine = 0x80;
}  // namespace attention_bit

// The attention byte; written by interrupt-side code, so every update is an
// atomic read-modify-write (fetch_or / fetch_and).
extern std::atomic<uint8_t> attention;

// The program location of the statement being run (0: none yet).
extern uint32_t program_location;

// Handles a non-zero attention byte: an owed frame first, then the
// machine's statement hook, then the event dispatcher when the summary bits
// are set. Cold: the markers branch to it only when something is pending.
[[gnu::cold]] void attend(uint8_t attention_bits);

// Draws the frame the display owes (the display bit), and nothing else.
[[gnu::cold]] void refresh_display();

// Installs the routine that dispatches pending events (the event traps).
void set_event_dispatcher(void (*dispatcher)());

// The poll of both markers: whether any of `bits` is set in the attention
// byte (load_attention). On x86 it is a load of the byte into a register
// and a test of it fused with the marker's branch (a test of the byte in
// memory fused with the branch costs about twice as much where branches and
// stores are dense, as in a loop of statements), and it tells the compiler
// that it reads nothing else, so the statements around it keep their
// values in registers; elsewhere it is a relaxed load.
[[gnu::always_inline]] inline uint32_t load_attention() {
#if defined(__x86_64__) || defined(__i386__)
  uint32_t now;
  __asm__ volatile("movzbl %1, %0" : "=r"(now) : "m"(attention));
  return now;
#else
  return attention.load(std::memory_order_relaxed);
#endif
}
#define RT_ATTENTION_TEST(bits, pending)                           \
  do {                                                             \
    if (::rt::load_attention() & (bits)) [[unlikely]] goto pending; \
  } while (false)

// Polls and records the location: the statement marker. Always inlined,
// also in the branches of a large loop where the compiler would otherwise
// call it; its slow path is the out-of-line attend. The location is stored
// after the poll, on each of its paths: nothing reads it before the
// statement runs, and when the statement cannot read it either (no call,
// no error) the next marker's stores overwrite it on both of their paths,
// so the compiler drops it as a dead store.
[[gnu::always_inline]] inline void statement_marker(uint32_t location) {
  RT_ATTENTION_TEST(0xFF, pending);
  program_location = location;
  return;
pending:
  program_location = location;
  attend(attention.load(std::memory_order_relaxed));
}

// The two kinds of turn of a loop that holds its variables
// (held_variable.h). The loop looks at the attention byte once before each
// turn (run_held_turns): with nothing pending the turn is quiet, and its
// markers record the location only; with something pending every marker
// of the turn polls, as a plain marker does. An event that comes during a
// quiet turn is thus met at the next turn's first statement rather than at
// the next statement, some nanoseconds later, as if it had come that much
// later. A machine that watches statement boundaries keeps its bit set, so
// every turn polls and it still meets every marker.
struct QuietTurn {
  static constexpr bool polls = false;
};
struct PollingTurn {
  static constexpr bool polls = true;
};

// Runs a held loop: `turn` is one turn of it, a generic lambda called with
// QuietTurn{} or PollingTurn{}, which returns false to end the loop. Its
// markers are STEP_HOLDING(held, turn). In a loop that must stay fast, the
// lambda is always_inline and calls a function template, always inlined,
// that holds the statements: GCC keeps a holder that a lambda's own body
// uses in memory.
template <class Turn>
[[gnu::always_inline]] inline void run_held_turns(Turn turn) {
  while (load_attention() != 0 ? turn(PollingTurn{}) : turn(QuietTurn{})) {
  }
}

// The statement marker of a held loop's turn of kind `Kind`: it sets the
// holder's location, which reaches program_location at the next
// write-back. Its slow path writes back before anything can run, and takes
// back after, since a handler may have written the globals.
template <class Kind, class Holder>
[[gnu::always_inline]] inline void statement_marker_holding(Holder& held, uint32_t location) {
  if constexpr (Kind::polls) {
    if (load_attention() != 0) [[unlikely]] {
      held.location = location;
      held.write_back();
      attend(attention.load(std::memory_order_relaxed));
      held.take_back();
    }
  }
  held.location = location;
}

// Records the location only (statements that have no poll); an owed frame
// is still drawn, since drawing runs no program code. Always inlined, and
// stored after the test, as by the statement marker.
[[gnu::always_inline]] inline void location_marker(uint32_t location) {
  RT_ATTENTION_TEST(attention_bit::display, pending);
  program_location = location;
  return;
pending:
  program_location = location;
  refresh_display();
}

}  // namespace rt

// One statement of a program: `STEP something();` on its own line. The
// location is the source line, so it is stable, distinct and non-zero. The
// marker and the statement form one statement (`if (...) {} else x;`), so
// `while (c) STEP x;` loops over both.
#define STEP if (::rt::statement_marker(__LINE__), false) {} else
// A statement with no poll before it.
#define AT if (::rt::location_marker(__LINE__), false) {} else
// STEP in a turn of a loop that holds program variables in registers
// (held_variable.h, run_held_turns): `held` writes them back before the
// marker's slow path and takes them back after it.
#define STEP_HOLDING(held, turn) \
  if (::rt::statement_marker_holding<decltype(turn)>((held), __LINE__), false) {} else
