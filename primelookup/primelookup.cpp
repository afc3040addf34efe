// The lookup dialogue, one statement a line over the program's four global
// variables. The table is read by byte position on a binary channel. An
// ordinal k from 2 up reads cell k, at position 4·(k − 1), the position the
// header reads the highest stored prime from; the first prime, 2, has no cell
// (cell 1 holds the count), so ordinal 1 is answered without a read. An
// ordinal of 0 or below reads position 4·k: 0 shows the count before the
// program ends, a negative ordinal is refused by the read (run-time error 63)
// or, below -536870912, by the checked multiplication (run-time error 6).
#include "primelookup/primelookup.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/input.h"
#include "runtime/numbers.h"
#include "runtime/statement.h"
#include "runtime/table.h"

namespace {

using namespace rt;

// The program's variables.
int32 table_count = 0;
int32 highest_prime = 0;
int32 ordinal = 0;
int32 ordinal_prime = 0;

void reset_variables() {
  table_count = 0;
  highest_prime = 0;
  ordinal = 0;
  ordinal_prime = 0;
}

// Record length passed to the open; a binary channel does not use it.
constexpr int16 record_length_argument = 128;
// The byte position of the count (cell 1).
constexpr int32 count_position = 0;
// The first prime, which the table does not store.
constexpr int32 first_prime = 2;

constexpr std::string_view header_mask = "Highest stored prime = ############  No. #########";
constexpr std::string_view square_mask = "Maximum number tested  #######################";
constexpr std::string_view prompt = "Ref.  Number  ";
constexpr std::string_view too_high = "Too High ";
constexpr std::string_view answer_mask = "#############th Prime = ##############";

// The byte position 4·(k − 1) of cell k: 4·k with overflow detection
// (run-time error 6 outside 32 bits), then 4 less in plain 32-bit arithmetic.
// The subtraction wraps only for a count of exactly -536870912, whose
// position comes out far past the end of the file and reads as 0.
int32 cell_position(int32 k) {
  return static_cast<int32>(static_cast<uint32_t>(multiply_checked(table::cell_bytes, k)) - table::cell_bytes);
}

// The byte position 4·k of an ordinal of 0 or below, with overflow detection.
int32 nonpositive_ordinal_position(int32 k) { return multiply_checked(table::cell_bytes, k); }

// The typed number as an ordinal, rounded to nearest, ties to even. A value
// above the 32-bit range becomes the largest int32, so it is "Too High" like
// any other ordinal above the count; one below the range is run-time error 6.
int32 typed_ordinal(float80 typed) {
  const float80 rounded = std::rint(typed);
  if (rounded > std::numeric_limits<int32>::max()) return std::numeric_limits<int32>::max();
  if (rounded < std::numeric_limits<int32>::min()) raise_run_error(error_code::overflow);
  return round_int32(typed);
}

// The square of a prime as an extended real: exact for every int32.
float80 square(int32 value) { return static_cast<float80>(value) * value; }

void body() {
  STEP open_file("B", table::channel, table::file_name, record_length_argument);
  STEP read_at(table::channel, count_position, table_count);
  STEP read_at(table::channel, cell_position(table_count), highest_prime);
  STEP set_mask(header_mask);
  STEP print_text(format_masked(highest_prime));
  STEP print_text(format_masked(table_count));
  STEP end_line();
  STEP set_mask(square_mask);
  STEP print_text(format_masked(square(highest_prime)));
  STEP end_line();
  STEP end_line();
  for (;;) {
    STEP ordinal = typed_ordinal(input_number(prompt, QuestionMark::suppressed, LineEnd::after_enter));
    STEP if (ordinal > table_count) {
      STEP print_text(too_high);
      STEP end_line();
    } else {
      STEP if (ordinal >= table::first_prime_record) {
        STEP read_at(table::channel, cell_position(ordinal), ordinal_prime);
      } else if (ordinal == 1) {
        STEP ordinal_prime = first_prime;
      } else {
        STEP read_at(table::channel, nonpositive_ordinal_position(ordinal), ordinal_prime);
      }
      STEP set_mask(answer_mask);
      STEP print_text(format_masked(ordinal));
      STEP print_text(format_masked(ordinal_prime));
      STEP end_line();
    }
    STEP if (ordinal == 0) break;
  }
  STEP end_program();
}

}  // namespace

const rt::Program primelookup_program{"primelookup", body, reset_variables};
