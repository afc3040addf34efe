// The gap scan, the status report and the final report, one statement a
// line over the program's global variables. The trap handlers read those
// variables as the last completed statement left them.
//
// Bucket h of gap_counts holds the gaps of size 2h; the first prime record
// is measured against 0, so with 3 in record 2 the first gap is 3 and its
// half, 1.5, rounds to the even 2. A half-gap outside the table (only a
// damaged table makes one) is neither counted nor plotted.
#include "primegaps/primegaps.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "primegaps/graphics.h"
#include "primegaps/half_gap.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/held_variable.h"
#include "runtime/statement.h"
#include "runtime/table.h"
#include "runtime/traps.h"

namespace {

using namespace rt;

// Buckets 0..16000.
constexpr int32 highest_bucket = 16000;

// The program's variables.
int32 record_number = 0;
int32 prime = 0;
int32 previous_prime = 0;
int32 half_gap = 0;
int32 max_half_gap = 0;
int32 max_gap_prime = 0;
std::array<int32, highest_bucket + 1> gap_counts{};
std::string table_name;
FieldVariable record_field;

// The world window: half-gaps 0..100 across, counts 0..100000 upward.
constexpr float32 window_left = 0, window_bottom = 0, window_right = 100, window_top = 100000;
constexpr int16 histogram_colour = 14;  // yellow

// What the scan loop works on, held in registers while it runs
// (runtime/held_variable.h): the variables, channel 1, the plotting state
// and the program location. A boundary's slow path and every call aside
// write them back and take them back after; the end of the scan writes
// them back for the final report.
struct ScanVariables {
  HeldPlot plot{histogram_colour};
  HeldChannel table{table::channel, record_field};
  Held<uint32_t> location{program_location};
  Held<int32> record_number{::record_number}, prime{::prime}, previous_prime{::previous_prime},
      half_gap{::half_gap}, max_half_gap{::max_half_gap}, max_gap_prime{::max_gap_prime};

  // Always inlined: a call would take their addresses and keep them out of
  // registers.
  [[gnu::always_inline]] void write_back() const {
    write_back_all(plot, table, location, record_number, prime, previous_prime, half_gap, max_half_gap,
                   max_gap_prime);
  }
  [[gnu::always_inline]] void take_back() {
    take_back_all(plot, table, location, record_number, prime, previous_prime, half_gap, max_half_gap,
                  max_gap_prime);
  }
};
#define SCAN_STEP STEP_HOLDING(scan, turn)

void reset_variables() {
  record_number = 0;
  prime = 0;
  previous_prime = 0;
  half_gap = 0;
  max_half_gap = 0;
  max_gap_prime = 0;
  gap_counts.fill(0);
  table_name.clear();
  record_field = FieldVariable{};
  reset_graphics();
}

// Trap key 15 is Esc with no shift key held and Num Lock and Caps Lock off.
constexpr int16 escape_key = 15;
constexpr std::string_view escape_definition{"\x00\x01", 2};
constexpr float80 report_interval_seconds = 1;

constexpr std::string_view status_mask_1 = "Up to ##########            Max dist = #### at ##########";
constexpr std::string_view status_mask_2 = "\xFBPr / MaxDist = ###.###  Pr/N(Pr) = ###.###";
constexpr std::string_view final_text = "Maximum distance =";
constexpr int16 final_row = 12, final_column = 30;

// The gap size shown for the largest half-gap (32-bit, checked).
int32 largest_gap() { return multiply_checked(2, max_half_gap); }

// The square root of a report value; negative (a damaged table): error 5.
float80 square_root(float80 value) {
  if (value < 0) raise_run_error(error_code::illegal_function_call);
  return std::sqrt(value);
}

// A quotient of the report. A zero divisor (no gap measured yet, or no
// record read) gives the unbounded quotient, which the mask shows in its
// overflow form, and leaves no deferred error for a later report to raise.
float80 report_quotient(float80 dividend, int32 divisor) {
  if (divisor == 0) return std::numeric_limits<float80>::infinity();
  return divide(dividend, divisor);
}

// √prime divided by the largest gap.
float80 root_per_largest_gap() { return divide(report_quotient(square_root(prime), max_half_gap), 2); }
// prime divided by its record number.
float80 prime_per_record() { return report_quotient(prime, record_number); }

// A masked line, or a text with its number, is one statement: no handler
// runs inside it (AT), so a nested report cannot take its mask or move
// its cursor half-way.
void status_report() {
  STEP set_cursor(1, 1);
  STEP set_mask(status_mask_1);
  AT print_text(format_masked(prime));
  AT print_text(format_masked(largest_gap()));
  AT print_text(format_masked(max_gap_prime));
  AT end_line();
  STEP set_mask(status_mask_2);
  AT print_text(format_masked(root_per_largest_gap()));
  AT print_text(format_masked(prime_per_record()));
  AT end_line();
}

void on_escape() {
  STEP status_report();
  STEP end_program();
}

// One turn of the scan loop: the record after record_number; false at the
// end of the table.
template <class Turn>
[[gnu::always_inline]] inline bool scan_record(ScanVariables& scan, Turn turn) {
  SCAN_STEP scan.record_number = static_cast<int32>(static_cast<uint32_t>(scan.record_number) + 1);
  // The read and its end test are one step.
  SCAN_STEP {
    read_record(scan, scan.table, scan.record_number);
    if (at_end(scan, scan.table)) return false;
  }
  SCAN_STEP scan.prime = decode_int32(scan, scan.table, record_field);
  SCAN_STEP scan.half_gap = half_of_difference(scan.prime, scan.previous_prime);
  SCAN_STEP scan.previous_prime = scan.prime;
  // The comparison and the first update are one step, the second
  // update the next.
  SCAN_STEP if (scan.half_gap > scan.max_half_gap) {
    scan.max_half_gap = scan.half_gap;
    SCAN_STEP scan.max_gap_prime = scan.prime;
  }
  // Counting the half-gap is one step, plotting its count the next.
  SCAN_STEP if (scan.half_gap >= 0 && scan.half_gap <= highest_bucket) {
    gap_counts[scan.half_gap] = gap_counts[scan.half_gap] + 1;
    SCAN_STEP plot_point(scan, scan.plot, scan.half_gap, gap_counts[scan.half_gap]);
  }
  return true;
}

// The scan loop, to the end of the table (runtime/statement.h).
void scan_table() {
  ScanVariables scan;
  run_held_turns([&](auto turn) [[gnu::always_inline]] { return scan_record(scan, turn); });
  scan.write_back();
}

void body() {
  STEP clear_screen();
  STEP define_trap_key(escape_key, escape_definition);
  STEP set_key_handler(escape_key, on_escape);
  STEP key_trap_on(escape_key);
  STEP set_timer_handler(report_interval_seconds, status_report);
  STEP timer_trap_on();
  STEP table_name = table::file_name;
  STEP open_file("r", table::channel, table_name, table::cell_bytes);
  STEP bind_field(table::channel, table::cell_bytes, record_field);
  STEP record_number = table::count_record;
  STEP previous_prime = 0;
  STEP set_screen_mode(screen_mode_ega_640x350);
  STEP set_world_window(window_left, window_bottom, window_right, window_top);
  STEP draw_line(window_left, window_bottom, window_right, window_bottom);
  scan_table();
  STEP set_cursor(final_row, final_column);
  STEP print_text(final_text);
  AT print_number(largest_gap(), DigitBudget::long_integer);
  AT end_line();
  STEP end_program();
}

}  // namespace

const rt::Program primegaps_program{"primegaps", body, reset_variables};
