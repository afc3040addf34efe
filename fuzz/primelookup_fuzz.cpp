// Fuzz target: primelookup on the virtual machine, fed any keys and any
// PRIMES.DAT. Input: two bytes (little-endian) giving the length of the key
// bytes (see program_screen.h), the key bytes, then the table's bytes (none:
// no file). Ctrl+Break follows the keys, so every run ends.
//
// The target works out on its own what the run must show: which keys reach
// the line editor (the keyboard hook takes Ctrl+Break, releases and prefix
// bytes carry no key), the lines they leave after Backspace, Left and Esc,
// the ordinal of each line (parse_number, which has a target of its own,
// then rounding to an int32), and for each ordinal the cell the table holds
// there, the "Too High" or the run-time error that the arithmetic gives. The
// whole text of the run (every row, also those that scrolled away) and the
// exit status must be exactly that; the cursor must stay on the screen and
// nothing may touch the graphics planes or the palette.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/program_screen.h"
#include "primelookup/primelookup.h"
#include "runtime/parse_number.h"

namespace {

// What the keys do: the lines ended by Enter, and the line that was being
// typed when Ctrl+Break came.
struct Typing {
  std::vector<std::string> lines;
  std::string unfinished;
};

// After this scan byte the keyboard hook passes the next one on unseen (the
// release prefix of scan code set 2), so it cannot be Ctrl+Break.
constexpr uint8_t pass_next_prefix = 0xF0;

// The shift and lock keys (Ctrl, both Shifts, Alt, Caps Lock, Num Lock,
// Scroll Lock) change the shift state; the BIOS stores no key for them.
bool shift_or_lock_key(uint8_t scan) {
  constexpr uint8_t keys[] = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};
  return std::find(std::begin(keys), std::end(keys), scan) != std::end(keys);
}

// The keyboard hook, the BIOS buffer and the line editor, key by key.
Typing typing_of(const std::vector<pc::KeyEvent>& keys) {
  constexpr uint8_t shifts = pc::shift::left_shift | pc::shift::right_shift;
  Typing typing;
  std::string line;
  uint8_t previous_byte = 0;  // the scan byte of the interrupt before
  for (const pc::KeyEvent& key : keys) {
    const bool extended = key.prefix == pc::KeyEvent::Prefix::extended;
    if (extended) previous_byte = pc::scan::extended_prefix;
    const uint8_t scan = key.scan_code;
    uint8_t state = key.shift_state & static_cast<uint8_t>(~pc::shift::insert);
    if (state & shifts) state |= shifts;
    const bool passed_unseen = (scan & pc::scan::release_bit) || previous_byte == pass_next_prefix;
    if (!passed_unseen && scan == pc::scan::scroll_lock &&
        (state & (shifts | pc::shift::ctrl | pc::shift::alt)) == pc::shift::ctrl) {
      typing.unfinished = line;
      return typing;  // Ctrl+Break: the program ends at this wait
    }
    // The release of every press comes right after it.
    previous_byte = static_cast<uint8_t>(scan | pc::scan::release_bit);
    if ((scan & pc::scan::release_bit) || shift_or_lock_key(scan)) continue;  // no key for the buffer
    uint8_t character = key.character;
    if (extended && character == 0) character = pc::scan::extended_prefix;
    if (character == pc::scan::extended_prefix && scan != 0) character = 0;
    if (character == '\r') {
      typing.lines.push_back(line);
      line.clear();
    } else if (character == '\b' || (character == 0 && scan == pc::scan::left)) {
      if (!line.empty()) line.pop_back();
    } else if (character == 27) {
      line.clear();
    } else if (line.size() < 255) {
      line += static_cast<char>(character);
    }
  }
  typing.unfinished = line;  // the Ctrl+Break after the keys
  return typing;
}

// The text screen as an endless sheet: wrap at column 80, no scrolling.
class Sheet {
 public:
  void write(std::string_view text) {
    for (const char c : text) {
      row_text().resize(80, ' ');
      row_text()[static_cast<size_t>(column_)] = c;
      if (++column_ == 80) {
        column_ = 0;
        ++row_;
      }
    }
  }
  void end_line() {
    column_ = 0;
    ++row_;
  }
  // The error line of a run-time error: a line end, then the text.
  void error_line(int code) {
    end_line();
    write("Error " + std::to_string(code) + " at pgm-ctr:");
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> rows = rows_;
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

 private:
  std::string& row_text() {
    if (rows_.size() <= static_cast<size_t>(row_)) rows_.resize(static_cast<size_t>(row_) + 1);
    return rows_[static_cast<size_t>(row_)];
  }
  std::vector<std::string> rows_;
  int row_ = 0, column_ = 0;
};

// An integer in a field of `width` '#': right-aligned, or the overflow
// marker and all its digits when it does not fit.
std::string field(long long value, int width) {
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) return "%" + digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

std::string field(unsigned long long value, int width) {
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) return "%" + digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// The four bytes at `position` of the table, read as little-endian; bytes
// past the end read as 0.
int32_t read_at(std::string_view table, long long position) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    if (position + i < static_cast<long long>(table.size()))
      value |= uint32_t{static_cast<uint8_t>(table[static_cast<size_t>(position + i)])} << (8 * i);
  return static_cast<int32_t>(value);
}

constexpr int overflow = 6;
constexpr int bad_record_number = 63;

// The position of the cell of ordinal `k` >= 1: 4·(k − 1); nullopt when 4·k
// does not fit in 32 bits.
std::optional<long long> cell_position(long long k) {
  if (4 * k > std::numeric_limits<int32_t>::max() || 4 * k < std::numeric_limits<int32_t>::min()) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(4 * k) - 4);
}

struct Outcome {
  std::vector<std::string> rows;
  int status = 0;
};

Outcome expected_run(std::string_view table, const Typing& typing) {
  Sheet sheet;
  Outcome outcome;
  const auto fail_with = [&](int code) {
    sheet.error_line(code);
    outcome.rows = sheet.rows();
    outcome.status = code;
    return outcome;
  };
  const int32_t count = read_at(table, 0);
  const std::optional<long long> highest_position = cell_position(count);
  if (!highest_position) return fail_with(overflow);
  if (*highest_position < 0) return fail_with(bad_record_number);
  const int32_t highest = read_at(table, *highest_position);
  sheet.write("Highest stored prime = " + field(static_cast<long long>(highest), 12) + "  No. ");
  sheet.write(field(static_cast<long long>(count), 9));
  sheet.end_line();
  const auto magnitude = static_cast<unsigned long long>(std::llabs(static_cast<long long>(highest)));
  sheet.write("Maximum number tested  " + field(magnitude * magnitude, 23));
  sheet.end_line();
  sheet.end_line();
  for (const std::string& line : typing.lines) {
    sheet.write("Ref.  Number  " + line);
    sheet.end_line();
    size_t position = 0;
    const long double typed = std::nearbyint(rt::parse_number(line, position));
    if (typed < std::numeric_limits<int32_t>::min()) return fail_with(overflow);
    const auto ordinal =
        typed > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(typed);
    if (ordinal > count) {
      sheet.write("Too High ");
      sheet.end_line();
    } else {
      int32_t prime = 2;
      if (ordinal >= 2) {
        prime = read_at(table, *cell_position(ordinal));
      } else if (ordinal <= 0) {
        const long long position_of_ordinal = 4LL * ordinal;
        if (position_of_ordinal < std::numeric_limits<int32_t>::min()) return fail_with(overflow);
        if (position_of_ordinal < 0) return fail_with(bad_record_number);
        prime = read_at(table, position_of_ordinal);
      }
      sheet.write(field(static_cast<long long>(ordinal), 13) + "th Prime = ");
      sheet.write(field(static_cast<long long>(prime), 14));
      sheet.end_line();
    }
    if (ordinal == 0) {
      outcome.rows = sheet.rows();
      return outcome;
    }
  }
  sheet.write("Ref.  Number  " + typing.unfinished);
  outcome.rows = sheet.rows();
  return outcome;
}

// Whether `got` is the expected row; an error line goes on with a blank
// and the program location, which is the program's own business.
bool same_row(const std::string& got, const std::string& expected) {
  constexpr std::string_view location = " at pgm-ctr:";
  const bool error_line = expected.rfind("Error ", 0) == 0 && expected.size() >= location.size() &&
                          expected.compare(expected.size() - location.size(), location.size(), location) == 0;
  if (!error_line) return got == expected;
  const std::string prefix = expected + " ";
  return got.size() > prefix.size() && got.compare(0, prefix.size(), prefix) == 0 &&
         got.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

std::string show_rows(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "  [" + fuzz::printable(row) + "]\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const size_t key_bytes =
      std::min<size_t>(static_cast<uint8_t>(input[0]) | static_cast<uint8_t>(input[1]) << 8, input.size() - 2);
  const std::vector<pc::KeyEvent> keys = fuzz::keys_of(input.substr(2, key_bytes));
  const std::string_view table = input.substr(2 + key_bytes);

  const auto vm = std::make_unique<virt::VirtualMachine>();
  fuzz::TranscriptDisplay display;
  vm->video().attach(&display);
  vm->video().set_cursor_position(0, 0);
  if (!table.empty()) vm->dos().add_file("PRIMES.DAT", table);
  for (const pc::KeyEvent& key : keys) vm->press(key);
  fuzz::break_after_keys(*vm);
  int status = -1;
  try {
    status = vm->run(primelookup_program);
  } catch (const virt::ScriptExhausted&) {
    fuzz::fail("the program waits after Ctrl+Break");
  }

  const Outcome expected = expected_run(table, typing_of(keys));
  const std::vector<std::string> rows = display.transcript(vm->video());
  bool same = rows.size() == expected.rows.size();
  for (size_t i = 0; same && i < rows.size(); ++i) same = same_row(rows[i], expected.rows[i]);
  fuzz::check(same && status == expected.status, "the run shows the table's cells and ends as the rules say", [&] {
    return "status " + std::to_string(status) + ", expected " + std::to_string(expected.status) + "\ngot:\n" +
           show_rows(rows) + "expected:\n" + show_rows(expected.rows);
  });
  fuzz::check(display.mode_changes() == 0, "the text mode stays");
  uint8_t drawn = 0;
  for (int plane = 0; plane < pc::graphics_planes; ++plane) {
    const pc::Video::PlaneView bytes = vm->video().plane(plane);
    for (int offset = 0; offset < pc::graphics_plane_bytes; ++offset) drawn |= bytes[offset];
  }
  fuzz::check(drawn == 0, "the graphics planes stay untouched");
  fuzz::check(vm->video().palette() == pc::default_palette, "the palette stays");
  fuzz::check(vm->dos().open_handles() == 0, "every file is closed at the end");
  return 0;
}
