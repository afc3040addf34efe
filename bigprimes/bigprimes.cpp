// The search, one statement a line over the program's global variables.
// Start-up opens the table and the output file and shows the header for two
// seconds; then search runs follow without end: a random start below the
// square of the highest stored prime, made odd, and the odd candidates from
// there, each shown at row 12 and tried by trial_divide, until one has no
// divisor. The find sequence announces it and appends it to BIGPRIME.DAT.
//
// Three departures from the PC program: candidates are shown and recorded
// with every digit (the plain rendering rounds from 10^15 up, and nearly
// every find on a table of primes below 10^8 has 16 digits); the count of
// finds has 32 bits (16 bits would turn negative after 32767 finds); and a
// candidate below 2 is not prime (1 would be judged prime, having no divisor
// up to its limit of 1).
#include "bigprimes/bigprimes.h"

#include <cmath>
#include <string>
#include <string_view>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/find_first_name.h"
#include "runtime/format.h"
#include "runtime/palette.h"
#include "runtime/random.h"
#include "runtime/statement.h"
#include "runtime/table.h"
#include "runtime/tones.h"
#include "runtime/traps.h"
#include "runtime/wait.h"

namespace {

using namespace rt;

// The program's variables.
int64 table_count = 0;
int64 highest_prime = 0;
int64 search_start = 0;
int64 divisor_limit = 0;
int64 candidate = 0;
int16 is_prime = 0;
int32 found_count = 0;
int64 record_index = 0;
int64 divisor = 0;
std::string table_name;
std::string output_name;
FieldVariable record_field;

void reset_variables() {
  table_count = 0;
  highest_prime = 0;
  search_start = 0;
  divisor_limit = 0;
  candidate = 0;
  is_prime = 0;
  found_count = 0;
  record_index = 0;
  divisor = 0;
  table_name.clear();
  output_name.clear();
  record_field = {};
}

// The Esc key: trap key 15, shift state 0 (no Shift, Ctrl or Alt, Num Lock
// and Caps Lock off), scan code 1.
constexpr int16 esc_trap = 15;
const std::string esc_definition("\x00\x01", 2);

constexpr int16 output_channel = 2;
constexpr int16 record_length_argument = 128;
// find_first_name's attribute for ordinary files only.
constexpr uint8_t ordinary_files = 0;

constexpr std::string_view header_mask = "Highest stored prime  = ###########  No. #######";
constexpr std::string_view square_mask = "Maximum valid prime   = #################";
constexpr int16 header_row = 5;
constexpr int16 candidate_row = 12;
constexpr int16 candidate_column = 30;
constexpr int16 count_row = 25;
constexpr int16 count_column = 20;
// Blanks the candidate field, columns 30 to 74.
const std::string candidate_blank(45, ' ');
constexpr std::string_view found_marker = "     PRIME";

// Palette register 7 (the text's attribute) and its two colours.
constexpr int16 text_attribute = 7;
constexpr int16 orange = 46;
constexpr int16 light_grey = 7;

constexpr int16 tone_hz = 1000;
constexpr float80 first_tone_ticks = 1;
constexpr float80 second_tone_ticks = 0.5;
constexpr float80 header_seconds = 2;
constexpr float80 announcement_seconds = 1;

// The smallest prime; a candidate below it is not prime.
constexpr int64 smallest_prime = 2;

// The square of a prime as an extended real: exact for every 32-bit value.
float80 square(int64 value) { return static_cast<float80>(value) * value; }

// The random start: (highest_prime x r) x highest_prime in the extended
// format, rounded to the nearest integer.
int64 random_start(float80 r) { return round_int64(static_cast<float80>(highest_prime) * r * highest_prime); }

// The square root of the start in the extended format, rounded to the nearest integer.
int64 square_root(int64 value) { return round_int64(std::sqrt(static_cast<float80>(value))); }

// Whether `d` divides `value`. The PC compares the extended quotient with
// its truncation; for values below 2^63 that finds a divisor exactly when
// the integer remainder is zero.
bool divides(int64 value, int64 d) { return value % d == 0; }

void open_output() {
  STEP output_name = "BIGPRIME.DAT";
  STEP if (find_first_name(output_name, ordinary_files) > "") {
    STEP open_file("a", output_channel, "bigprime.dat", record_length_argument);
  } else {
    STEP open_file("o", output_channel, "bigprime.dat", record_length_argument);
  }
}

// The number and its line end are one statement, with no poll between
// them, so Esc never cuts a line in two.
void record_prime() {
  STEP write_integer(output_channel, candidate);
  AT write_line_end(output_channel);
}

// Stops at a zero record, at a divisor above the limit, at a divisor found
// or at the end of the file, in that order; only the first statement polls.
// In the divisor loop only the record read, the one statement there that can
// fail, records its location: the others cannot end the program, so their
// locations would never be seen, and the loop runs once per stored prime.
// The read's marker also draws a frame the screen owes during a long test.
void trial_divide() {
  STEP is_prime = -1;
  AT if (candidate < smallest_prime) {
    AT is_prime = 0;
    AT return;
  }
  AT record_index = 1;
  for (;;) {
    record_index = record_index + 1;
    AT read_record(table::channel, static_cast<int32>(record_index));
    divisor = decode_int32(record_field);
    if (divisor == 0) break;
    if (divisor > divisor_limit) break;
    if (divides(candidate, divisor)) is_prime = 0;
    if (is_prime != -1) break;
    if (at_end(table::channel) == -1) break;
  }
}

void open_table() {
  STEP table_name = table::file_name;
  STEP open_file("r", table::channel, table_name, table::cell_bytes);
  STEP bind_field(table::channel, table::cell_bytes, record_field);
}

void announce_find() {
  STEP set_palette(text_attribute, orange);
  STEP play_tone(tone_hz, first_tone_ticks);
  STEP record_prime();
  STEP found_count = found_count + 1;
  STEP print_text(found_marker);
  STEP end_line();
  STEP set_cursor(count_row, count_column);
  STEP print_number(found_count, DigitBudget::short_integer);
  STEP play_tone(tone_hz, second_tone_ticks);
  STEP wait_seconds(announcement_seconds);
  STEP set_palette(text_attribute, light_grey);
  STEP set_cursor(candidate_row, candidate_column);
  STEP print_text(candidate_blank);
  STEP end_line();
}

void body() {
  STEP clear_screen();
  STEP define_trap_key(esc_trap, esc_definition);
  STEP set_key_handler(esc_trap, end_program);
  STEP key_trap_on(esc_trap);
  STEP open_table();
  STEP open_output();
  STEP read_record(table::channel, table::count_record);
  STEP table_count = decode_int32(record_field);
  STEP read_record(table::channel, static_cast<int32>(table_count));
  STEP highest_prime = decode_int32(record_field);
  STEP seed_random(time_of_day());
  STEP clear_screen();
  STEP set_cursor(header_row, 1);
  STEP set_mask(header_mask);
  STEP print_text(format_masked(highest_prime));
  STEP print_text(format_masked(table_count));
  STEP end_line();
  STEP set_mask(square_mask);
  STEP print_text(format_masked(square(highest_prime)));
  STEP end_line();
  STEP wait_seconds(header_seconds);
  STEP clear_screen();
  for (;;) {
    STEP search_start = random_start(random_unit());
    STEP set_cursor(candidate_row, candidate_column);
    STEP print_text(candidate_blank);
    STEP end_line();
    STEP if (search_start % 2 == 0) search_start = search_start + 1;
    STEP divisor_limit = square_root(search_start);
    STEP candidate = search_start;
    for (;;) {
      STEP set_cursor(candidate_row, candidate_column);
      STEP print_integer(candidate);
      STEP trial_divide();
      STEP if (is_prime != 0) break;
      STEP candidate = candidate + 2;
    }
    STEP announce_find();
  }
}

}  // namespace

const rt::Program bigprimes_program{"bigprimes", body, reset_variables};

namespace bigprimes {

rt::int16 test_candidate(rt::int64 tested, rt::int64 limit) {
  if (rt::file_table().find(rt::table::channel) == nullptr) open_table();
  candidate = tested;
  divisor_limit = limit;
  trial_divide();
  return is_prime;
}

}  // namespace bigprimes
