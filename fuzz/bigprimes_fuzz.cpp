// Fuzz target: bigprimes on the virtual machine, fed any PRIMES.DAT and any
// start time. Input: four bytes (little-endian) for the tick count at start,
// one byte whose low bits say how many finds to wait for before Esc (0..5)
// and whose bit 7 asks for a BIGPRIME.DAT that exists already, then the
// table's bytes (none: no file).
//
// The program ticks only in its pauses (two seconds at start, one second per
// find), so Esc struck at the right tick comes while the n-th find is being
// announced. The target runs the search itself: the generator seeded from
// the time of day, each start below the square of the highest stored prime,
// the divisor limit, the trial division against the table's cells in the
// order of the rules. BIGPRIME.DAT must then hold exactly the primes found,
// each with every digit and a line end, after whatever
// the file held before; the count of finds is shown at row 25 and the
// highlight is still on. A table whose search would go on without end (a
// divisor of 1, say) is stopped by an Esc after 200000 statements.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bigprimes/bigprimes.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/program_screen.h"

namespace {

constexpr int bad_record_number = 63;
// Candidates the reference tests before it calls a search endless.
constexpr int candidate_limit = 5000;
// Statements after which an endless search is stopped by Esc.
constexpr uint64_t statement_limit = 200000;
const std::string earlier_lines = " 7 \r\n";
// Runs start early enough that Esc's tick comes before midnight, where the
// tick count starts again from 0.
constexpr uint32_t latest_start_tick = pc::ticks_per_day - 128;

// Record `record` of the table (from 1), with the end-of-file mark of a read
// that does not find all four bytes; missing bytes read as 0.
int64_t record_value(std::string_view table, int64_t record, bool* end_of_file = nullptr) {
  uint32_t value = 0;
  const int64_t first = 4 * (record - 1);
  for (int i = 0; i < 4; ++i)
    if (first + i < static_cast<int64_t>(table.size()))
      value |= uint32_t{static_cast<uint8_t>(table[static_cast<size_t>(first + i)])} << (8 * i);
  if (end_of_file) *end_of_file = first + 4 > static_cast<int64_t>(table.size());
  return static_cast<int32_t>(value);
}

// Whether the trial division finds no divisor of `candidate` up to `limit`;
// a candidate below 2 is not prime (the PC took 1 for one).
bool no_divisor(std::string_view table, int64_t candidate, int64_t limit) {
  if (candidate < 2) return false;
  for (int64_t record = 2;; ++record) {
    bool end_of_file = false;
    const int64_t divisor = record_value(table, record, &end_of_file);
    if (divisor == 0 || divisor > limit) return true;
    if (candidate % divisor == 0) return false;
    if (end_of_file) return true;
  }
}

// A find as a line of BIGPRIME.DAT: the sign position, every digit (the
// program writes them all, where the PC rounded from 10^15 up), a blank and
// the line end.
std::string line_of(int64_t prime) { return std::string(1, ' ').append(std::to_string(prime)).append(" \r\n"); }

// What the search must leave behind.
struct Expected {
  int status = 0;
  std::string lines;  // the text appended to BIGPRIME.DAT
  bool endless = false;
};

Expected expected_run(std::string_view table, uint32_t start_tick, int finds) {
  Expected expected;
  const int64_t count = record_value(table, 1);
  if (count <= 0 || count >= (int64_t{1} << 30)) {
    expected.status = bad_record_number;
    return expected;
  }
  const auto highest = static_cast<long double>(record_value(table, count));
  // Seconds since midnight, in the extended format; the constant is the
  // PC's 8-byte real.
  float seed = static_cast<float>(static_cast<long double>(start_tick) * 0.05492549321979919);
  uint32_t state = 0;
  std::memcpy(&state, &seed, sizeof state);
  int candidates = 0;
  for (int find = 0; find < finds; ++find) {
    state = state * 134775813u + 1;
    const long double unit = std::ldexp(static_cast<long double>(state >> 1), -31);
    auto start = static_cast<int64_t>(std::nearbyint(highest * unit * highest));
    if (start % 2 == 0) ++start;
    const auto limit = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<long double>(start))));
    int64_t candidate = start;
    while (!no_divisor(table, candidate, limit)) {
      candidate += 2;
      if (++candidates > candidate_limit) {
        expected.endless = true;
        return expected;
      }
    }
    expected.lines += line_of(candidate);
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint32_t start_tick = 0;
  std::memcpy(&start_tick, data, sizeof start_tick);
  start_tick %= latest_start_tick + 1;
  const int finds = (data[4] & 0x7F) % 6;
  const bool file_exists = data[4] & 0x80;
  const std::string_view table(reinterpret_cast<const char*>(data) + 5, size - 5);

  const auto vm = std::make_unique<virt::VirtualMachine>();
  fuzz::TranscriptDisplay display;
  vm->video().attach(&display);
  vm->clock().set_ticks(start_tick);
  if (!table.empty()) vm->dos().add_file("PRIMES.DAT", table);
  if (file_exists) vm->dos().add_file("BIGPRIME.DAT", earlier_lines);
  const pc::KeyEvent escape = pc::key_for_character(27);
  // The header pause takes ticks 1..36 after the start, the n-th find's pause
  // the 18 ticks after 36 + 18 (n - 1).
  const uint32_t escape_tick = start_tick + (finds == 0 ? 1 : 36 + 18 * (finds - 1) + 1);
  vm->at_tick(escape_tick, [escape](virt::VirtualMachine& machine) { machine.strike(escape); });
  vm->after_statements(statement_limit, [escape](virt::VirtualMachine& machine) { machine.strike(escape); });
  int status = -1;
  try {
    status = vm->run(bigprimes_program);
  } catch (const virt::ScriptExhausted&) {
    fuzz::fail("the program waits after Esc");
  }

  const std::optional<std::string> written = vm->dos().file_contents("BIGPRIME.DAT");
  fuzz::check(written.has_value(), "BIGPRIME.DAT exists after every run");
  fuzz::check(vm->dos().open_handles() == 0, "every file is closed at the end");
  const std::string before = file_exists ? earlier_lines : "";
  fuzz::check(written->compare(0, before.size(), before) == 0, "the lines of earlier runs stay",
              [&] { return "BIGPRIME.DAT [" + fuzz::printable(*written) + "]"; });

  const Expected expected = expected_run(table, start_tick, finds);
  if (expected.endless) {
    fuzz::check(status == 0, "an endless search ends with Esc", [&] { return "status " + std::to_string(status); });
    return 0;
  }
  fuzz::check(status == expected.status && *written == before + expected.lines,
              "the primes found are those of the trial division against the table", [&] {
                return "status " + std::to_string(status) + ", expected " + std::to_string(expected.status) +
                       "\nBIGPRIME.DAT [" + fuzz::printable(*written) + "]\nexpected     [" +
                       fuzz::printable(before + expected.lines) + "]";
              });
  if (status != 0 || finds == 0) return 0;
  const std::string count_text = std::string(1, ' ').append(std::to_string(finds)).append(1, ' ');
  fuzz::check(vm->row_text(25).compare(19, count_text.size(), count_text) == 0, "row 25 shows the number of finds",
              [&] { return "row 25 [" + fuzz::printable(vm->row_text(25)) + "]"; });
  fuzz::check(vm->video().palette(7) == 46, "Esc during an announcement leaves the highlight on");
  return 0;
}
