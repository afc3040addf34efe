// Event traps. The trap table is shared between the program's thread and
// the two interrupt sources (the thread that delivers keys, the tick
// thread), so every read-modify-write of a state, pending or definition
// word happens under one lock, together with the recomputation of the
// summary bits; the lock stands in for the PC's disabled interrupts. The
// summary bits share the attention byte with the machine's statement bit,
// so they are written with one compare-and-swap that leaves bit 7 alone.
// Handlers and the timer hook's bookkeeping belong to the program's thread
// alone. The poll itself reads the attention byte without the lock: a
// stale read only delays a handler to the next poll or costs one look
// under the lock.
#include "runtime/traps.h"

#include <array>
#include <mutex>

#include "runtime/errors.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/keyboard.h"
#include "runtime/program.h"

namespace rt {

namespace {

// Summary bits of the attention byte.
constexpr uint8_t summary_timer = 0x01;      // the timer trap is pending and on
constexpr uint8_t summary_fixed_key = 0x02;  // a fixed key trap is pending and on
constexpr uint8_t summary_trap_key = 0x04;   // a defined trap key is pending and on

// Longest timer interval and pause, in seconds (one day).
constexpr float80 max_interval_seconds = 86400;

// A shift-state byte with both Shift bits: the two Shift keys count as one.
constexpr uint8_t both_shifts = pc::shift::left_shift | pc::shift::right_shift;
// The Shift, Ctrl and Alt bits of the shift state.
constexpr uint8_t shift_ctrl_alt = both_shifts | pc::shift::ctrl | pc::shift::alt;
// Byte 2 of a definition names bits to ignore in its low 7 bits only.
constexpr uint8_t ignorable_bits = 0x7F;
// The stored scan code of a shift-state-only definition (one given as 0);
// no key press reaches the search with it, since it has bit 7 set.
constexpr uint8_t shift_state_only = 0xFF;
// After this byte the keyboard hook passes the next byte on as well (the
// release prefix of scan code set 2).
constexpr uint8_t pass_next_prefix = 0xF0;

constexpr uint32_t bit(int n) { return uint32_t{1} << n; }
constexpr uint32_t bits(int first, int last) { return (bit(last) - bit(first)) | bit(last); }
constexpr uint32_t timer_bit = bit(trap::timer);
constexpr uint32_t fixed_key_bits = bits(trap::first_key, trap::down_arrow) | bits(trap::f11, trap::last_key);
constexpr uint32_t trap_key_bits = bits(trap::first_trap_key, trap::last_trap_key);

constexpr int trap_count = trap::last_key + 1;
constexpr int trap_key_count = trap::last_trap_key - trap::first_trap_key + 1;

// Which trap dispatch_event looks at first: the timer, the fixed keys in
// number order, then the trap keys in number order.
constexpr std::array<uint8_t, trap_count> dispatch_order = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 30, 31,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

// A trap key: the key press matches when its scan code is `scan_code` and
// (shift state AND `mask`) is `required`.
struct KeyDefinition {
  bool defined = false;
  uint8_t required = 0;
  uint8_t scan_code = 0;
  uint8_t mask = 0;
};

// What the interrupt side reads and writes; guarded by trap_lock.
struct TrapTable {
  uint32_t on = 0;       // bit n: trap n is on
  uint32_t running = 0;  // bit n: trap n's handler is executing
  uint32_t pending = 0;  // bit n: an event for trap n is held
  std::array<KeyDefinition, trap_key_count> definitions{};
  // The timer's countdown, counted down 16 bits at a time, and its reload.
  uint16_t countdown_low = 0;
  int16_t countdown_high = 0;
  uint32_t reload = 0;
};

std::mutex trap_lock;
TrapTable table;

// Program thread only.
std::array<TrapHandler, trap_count> handlers{};
pc::Clock* hooked_clock = nullptr;  // the clock the timer-tick hook is on
uint64_t returned_count = 0;

// The summary bits for the traps in `due` (pending and on).
uint8_t summary_for(uint32_t due) {
  return static_cast<uint8_t>((due & timer_bit ? summary_timer : 0) | (due & fixed_key_bits ? summary_fixed_key : 0) |
                              (due & trap_key_bits ? summary_trap_key : 0));
}

// Lock held: writes the summary bits from the table, keeping the other
// bits of the attention byte.
void publish_summary() {
  const uint8_t summary = summary_for(table.pending & table.on);
  uint8_t seen = attention.load(std::memory_order_relaxed);
  while (!attention.compare_exchange_weak(
      seen, static_cast<uint8_t>((seen & ~attention_bit::event_summary) | summary), std::memory_order_release,
      std::memory_order_relaxed)) {
  }
}

// Lock held: whether events for trap n are recorded.
bool armed(int n) { return ((table.on | table.running) & bit(n)) != 0; }

// Lock held: holds an event for trap n.
void record(int n) {
  table.pending |= bit(n);
  publish_summary();
}

// Lock held: starts the countdown over from the reload value.
void reload_countdown() {
  table.countdown_low = static_cast<uint16_t>(table.reload & 0xFFFF);
  table.countdown_high = static_cast<int16_t>(table.reload >> 16);
}

KeyDefinition& definition_of(int n) { return table.definitions[n - trap::first_trap_key]; }

// Lock held: the first armed trap key whose definition matches, else 0;
// matching definitions of traps that are off are passed over.
int armed_trap_key_for(uint8_t scan_code, uint8_t shift_state) {
  for (int n = trap::first_trap_key; n <= trap::last_trap_key; ++n) {
    const KeyDefinition& d = definition_of(n);
    if (d.defined && d.scan_code == scan_code && (shift_state & d.mask) == d.required && armed(n)) return n;
  }
  return 0;
}

// The fixed key trap of a scan code, else 0.
int fixed_key_for(uint8_t scan_code) {
  if (scan_code >= pc::scan::f1 && scan_code <= pc::scan::f10) return scan_code - pc::scan::f1 + trap::first_key;
  switch (scan_code) {
    case pc::scan::up: return trap::up_arrow;
    case pc::scan::left: return trap::left_arrow;
    case pc::scan::right: return trap::right_arrow;
    case pc::scan::down: return trap::down_arrow;
    case pc::scan::f11: return trap::f11;
    case pc::scan::f12: return trap::f12;
    default: return 0;
  }
}

// The shift state as the traps compare it: Insert cleared, and both Shift
// bits set when either Shift key is down.
uint8_t live_shift_state(const pc::Keyboard& keyboard) {
  uint8_t state = keyboard.shift_state() & static_cast<uint8_t>(~pc::shift::insert);
  if (state & both_shifts) state |= both_shifts;
  return state;
}

// Lock held: a byte goes on to the BIOS handler. The BIOS handler leaves
// the shift-state byte as the event set it, so the shift-state-only
// definitions can be tested against it here, before the handler runs.
pc::Keyboard::HookResult pass_on(const pc::Keyboard& keyboard) {
  if (const int n = armed_trap_key_for(shift_state_only, live_shift_state(keyboard))) record(n);
  return pc::Keyboard::HookResult::pass_on;
}

// The keyboard interrupt hook. A swallowed key is acknowledged to the
// keyboard (bit 7 of port 61h set and cleared) and to the interrupt
// controller (20h to port 20h) on the PC; here nothing stands behind those
// ports, so swallowing is just not calling the BIOS handler: the key never
// reaches the BIOS buffer.
pc::Keyboard::HookResult keyboard_hook(pc::Keyboard& keyboard, uint8_t scan_byte) {
  const uint8_t shift_state = live_shift_state(keyboard);
  std::lock_guard guard(trap_lock);
  // Releases and prefix bytes, and the byte after F0h, go on untouched.
  if ((scan_byte & pc::scan::release_bit) || keyboard.previous_scan_byte() == pass_next_prefix)
    return pass_on(keyboard);
  // Ctrl+Break: Scroll Lock's key with Ctrl alone of Shift, Ctrl and Alt.
  if (scan_byte == pc::scan::scroll_lock && (shift_state & shift_ctrl_alt) == pc::shift::ctrl) {
    break_request.store(true);
    return pc::Keyboard::HookResult::swallow;
  }
  // The fixed keys match by scan code alone.
  if (const int n = fixed_key_for(scan_byte); n != 0 && armed(n)) {
    record(n);
    return pc::Keyboard::HookResult::swallow;
  }
  if (const int n = armed_trap_key_for(scan_byte, shift_state)) {
    record(n);
    return pc::Keyboard::HookResult::swallow;
  }
  return pass_on(keyboard);
}

// The user timer-tick hook: counts the timer trap down while it is armed,
// the low 16 bits first, and holds an event when the count runs out.
void timer_tick_hook() {
  std::lock_guard guard(trap_lock);
  if (armed(trap::timer) && --table.countdown_low == 0 && --table.countdown_high < 0) {
    reload_countdown();
    table.pending |= timer_bit;
  }
  publish_summary();
}

// The timer trap's end step: the hook off the clock, the tick source stopped.
void end_timer_ticks() {
  if (hooked_clock != nullptr) hooked_clock->remove_hook(timer_tick_hook);
  hooked_clock = nullptr;
  machine().stop_tick_source();
}

void check_key_number(int16 n) {
  if (n < trap::first_key || n > trap::last_key) raise_run_error(error_code::illegal_function_call);
}

// Switches trap n on unless its handler is running.
void switch_on(int n) {
  std::lock_guard guard(trap_lock);
  if (table.running & bit(n)) return;
  table.on |= bit(n);
  publish_summary();
}

}  // namespace

void define_trap_key(int16 n, std::string_view definition) {
  if (n < trap::first_trap_key || n > trap::last_trap_key) raise_run_error(error_code::illegal_function_call);
  if (definition.size() != 2 && definition.size() != 3) raise_run_error(error_code::illegal_function_call);
  const uint8_t ignored =
      definition.size() == 3 ? static_cast<uint8_t>(definition[2]) & ignorable_bits : pc::shift::scroll_lock;
  KeyDefinition d;
  d.defined = true;
  d.mask = static_cast<uint8_t>(~ignored);
  d.required = static_cast<uint8_t>(definition[0]) & d.mask;
  if (d.required & both_shifts) d.required |= both_shifts & d.mask;
  d.scan_code = definition[1] != 0 ? static_cast<uint8_t>(definition[1]) : shift_state_only;
  std::lock_guard guard(trap_lock);
  definition_of(n) = d;
}

void set_key_handler(int16 n, TrapHandler handler) {
  check_key_number(n);
  handlers[n] = handler;
}

void key_trap_on(int16 n) {
  check_key_number(n);
  switch_on(n);
  // Keys held back until the program is ready for them come now, behind
  // the trap: an Esc typed ahead reaches it by the next poll.
  machine().keyboard().demand_keys(pc::KeyDemand::trapped);
}

uint32_t ticks_for_seconds(float80 seconds) {
  if (!(seconds >= 0 && seconds <= max_interval_seconds)) raise_run_error(error_code::illegal_function_call);
  return static_cast<uint32_t>(round_int32(seconds * pc::ticks_per_second));
}

void set_timer_handler(float80 seconds, TrapHandler handler) {
  const uint32_t ticks = ticks_for_seconds(seconds);
  handlers[trap::timer] = handler;
  std::lock_guard guard(trap_lock);
  table.reload = ticks;
  reload_countdown();
}

void start_tick_source() {
  register_end_step(EndStep::timer_hook, end_timer_ticks);
  machine().start_tick_source();
}

void timer_trap_on() {
  if (hooked_clock == nullptr) {
    hooked_clock = &machine().clock();
    hooked_clock->add_hook(timer_tick_hook);
  }
  start_tick_source();
  switch_on(trap::timer);
}

void dispatch_event() {
  int chosen = -1;
  {
    std::lock_guard guard(trap_lock);
    const uint32_t due = table.pending & table.on;
    for (const int n : dispatch_order) {
      if ((due & bit(n)) && handlers[n] != nullptr) {
        chosen = n;
        break;
      }
    }
    if (chosen < 0) return;
    table.running |= bit(chosen);
    table.on &= ~bit(chosen);
    table.pending &= ~bit(chosen);
    publish_summary();
  }
  // The handler's statements leave their own location behind; the
  // statement it interrupted goes on under its own.
  const uint32_t interrupted_location = program_location;
  handlers[chosen]();
  program_location = interrupted_location;
  {
    std::lock_guard guard(trap_lock);
    if (table.running & bit(chosen)) table.on |= bit(chosen);
    table.running &= ~bit(chosen);
    publish_summary();
  }
  ++returned_count;
}

void dispatch_if_pending() {
  if (attention.load(std::memory_order_relaxed) & attention_bit::event_summary) dispatch_event();
}

uint64_t handlers_returned() { return returned_count; }

TrapStatus trap_status(int n) {
  std::lock_guard guard(trap_lock);
  const TrapState state = (table.running & bit(n)) ? TrapState::running
                          : (table.on & bit(n))    ? TrapState::on
                                                   : TrapState::off;
  return TrapStatus{state, (table.pending & bit(n)) != 0};
}

bool summary_flag_agrees() {
  std::lock_guard guard(trap_lock);
  return (attention.load() & attention_bit::event_summary) == summary_for(table.pending & table.on);
}

void install_keyboard_hook() { machine().keyboard().install_hook(keyboard_hook); }

void remove_keyboard_hook() { machine().keyboard().remove_hook(); }

void reset_event_traps() {
  {
    std::lock_guard guard(trap_lock);
    table = TrapTable{};
    publish_summary();
  }
  handlers = {};
  hooked_clock = nullptr;
  set_event_dispatcher(dispatch_event);
}

}  // namespace rt
