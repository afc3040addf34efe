// bigprimes on the virtual machine. The clock starts at a scripted tick
// count, so the random starts are known: the expected finds below were
// worked out apart from the program, from the generator's rules with exact
// rational arithmetic (the seed 654321 x 0.05492549321979919 rounded to
// single precision, then state x 134775813 + 1, the start rounded from the
// extended product, the first odd number from there with no divisor among
// the table's primes up to the start's rounded square root).
//
// Ticks pass only while the program waits: the header takes 36 ticks and
// every announcement 18, so with the clock at T the finds come at T + 36,
// T + 54, T + 72, ... and a key struck at a tick lands in a known phase.
#include "bigprimes/bigprimes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/keymap.h"
#include "tests/support/prime_tables.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::prime_table;
using test_support::table_bytes;
using virt::DosCall;

constexpr uint32_t start_tick = 654321;
constexpr uint32_t header_end = start_tick + 36;
constexpr uint32_t announcement_ticks = 18;
// The tick of the n-th find (from 1).
constexpr uint32_t find_tick(int n) { return header_end + announcement_ticks * (n - 1); }

const pc::KeyEvent esc = pc::key_for_character(27);
const pc::KeyEvent ctrl_break{pc::scan::scroll_lock, 0, pc::shift::ctrl};

pc::KeyEvent with_shift_state(pc::KeyEvent key, uint8_t shift_state) {
  key.shift_state = shift_state;
  return key;
}

// The first 5000 primes: highest 48611, so starts lie below 48611^2.
const std::string table_5000 = prime_table(5000);
// The first three finds on it from tick 654321.
const std::vector<std::string> finds_5000 = {"198062399", "524602471", "2069351381"};

// 3, 5, ..., 547 (the 2nd to 101st primes) and then 2147483647 as the
// highest stored prime: starts up to 4.6 x 10^18, judged by the primes to 547.
std::string large_table() {
  std::vector<int32_t> cells = test_support::first_primes(101);
  cells[0] = 102;
  cells.push_back(2147483647);
  return table_bytes(cells);
}
const std::vector<std::string> finds_large = {"386538401920906633", "1023813708698794861", "4038544389466805531"};

// A line of BIGPRIME.DAT.
std::string line(const std::string& digits) { return " " + digits + " \r\n"; }

class BigprimesTest : public ::testing::Test {
 protected:
  void SetUp() override { vm.clock().set_ticks(start_tick); }

  // Runs the program on `table`; Esc is struck at tick `esc_tick`.
  int run(const std::string& table, uint32_t esc_tick) {
    vm.dos().add_file("PRIMES.DAT", table);
    strike_at(esc_tick, esc);
    return vm.run(bigprimes_program);
  }
  void strike_at(uint32_t tick, const pc::KeyEvent& key) {
    vm.at_tick(tick, [key](virt::VirtualMachine& m) { m.strike(key); });
  }

  std::string output() { return vm.dos().file_contents("BIGPRIME.DAT").value_or("<none>"); }
  // Row `row`, trailing blanks cut.
  std::string row(int n) const {
    std::string text = vm.row_text(n);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  uint8_t palette_7() const { return vm.video().palette(7); }

  virt::VirtualMachine vm;
};

TEST_F(BigprimesTest, HeaderShowsTheHighestPrimeItsNumberAndItsSquareForTwoSeconds) {
  struct Case {
    const char* what;
    std::string table;
    std::string row_5, row_6;
  };
  const Case cases[] = {
      {"the first 5000 primes", table_5000, "Highest stored prime  =       48611  No.    5000",
       "Maximum valid prime   =        2363029321"},
      {"a square of 18 digits overflows its field", table_bytes({3, 3, 316227767}),
       "Highest stored prime  =   316227767  No.       3", "Maximum valid prime   = %100000000621806289"},
      {"the last 17-digit square fits", table_bytes({3, 3, 316227761}),
       "Highest stored prime  =   316227761  No.       3", "Maximum valid prime   = 99999996827073121"},
      {"a count past the end: highest 0, a count of 8 digits overflows", table_bytes({10000000, 3, 5}),
       "Highest stored prime  =           0  No. %10000000", "Maximum valid prime   =                 0"},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine machine;
    machine.clock().set_ticks(start_tick);
    machine.dos().add_file("PRIMES.DAT", c.table);
    std::vector<std::string> seen;
    machine.at_tick(header_end - 1, [&](virt::VirtualMachine& m) {
      seen = {m.screen_text()};
      m.strike(esc);
    });
    EXPECT_EQ(machine.run(bigprimes_program), 0) << c.what;
    ASSERT_EQ(seen.size(), 1u) << c.what;
    EXPECT_EQ(seen[0], "\n\n\n\n" + c.row_5 + "\n" + c.row_6) << c.what;
  }
}

TEST_F(BigprimesTest, TheStartsOfAScriptedTickCountGiveKnownFinds) {
  EXPECT_EQ(run(table_5000, find_tick(3) + 5), 0);
  EXPECT_EQ(output(), line(finds_5000[0]) + line(finds_5000[1]) + line(finds_5000[2]));
  EXPECT_EQ(row(25), "                    3");
}

TEST_F(BigprimesTest, PrimesOf16DigitsAndMoreAreShownAndRecordedWithEveryDigit) {
  std::string row_12_during_second;
  vm.at_tick(find_tick(2) + 1, [&](virt::VirtualMachine& m) { row_12_during_second = m.row_text(12); });
  EXPECT_EQ(run(large_table(), find_tick(3) + 5), 0);
  EXPECT_EQ(output(), line(finds_large[0]) + line(finds_large[1]) + line(finds_large[2]));
  // The sign position in column 30, the 19 digits, a blank, the marker.
  EXPECT_EQ(row_12_during_second.substr(29, 31), " 1023813708698794861      PRIME");
}

TEST_F(BigprimesTest, TheCandidateFieldShowsEachNumberTestedAndIsBlankedAfterAFind) {
  // Between the start of a search run and its find the field shows the
  // candidate in its plain frame from column 30: read it at the first DOS
  // read of the second search run's first test.
  const int reads_before = 2;  // the count and the highest prime
  std::string field_testing;
  int reads_of_first_run = 0;
  vm.at_tick(find_tick(1) + 1, [&](virt::VirtualMachine& m) {
    reads_of_first_run = m.dos().call_count(DosCall::read);
    m.dos().during_call(DosCall::read, reads_of_first_run + 1, [&] { field_testing = vm.row_text(12); });
  });
  EXPECT_EQ(run(table_5000, find_tick(2) + 5), 0);
  EXPECT_GT(reads_of_first_run, reads_before);
  // The second run's start, 524602457, is odd and is its first candidate,
  // shown before its test in a field blanked of the first find's marker.
  EXPECT_EQ(field_testing, std::string(29, ' ') + " 524602457 " + std::string(40, ' '));
  // Its find, 524602471, is seven candidates later.
  EXPECT_EQ(row(12), std::string(29, ' ') + " 524602471      PRIME");
}

TEST_F(BigprimesTest, AFindHighlightsQueuesTwoTonesRecordsCountsAndPausesThenUnhighlights) {
  struct Seen {
    uint8_t palette;
    size_t notes;
    std::string file, row_12, row_25;
  };
  std::vector<Seen> seen;
  auto look = [&](virt::VirtualMachine& m) {
    seen.push_back({m.video().palette(7), m.speaker().played().size(),
                    m.dos().file_contents("BIGPRIME.DAT").value_or("<none>"), m.row_text(12), m.row_text(25)});
  };
  vm.at_tick(find_tick(1) - 1, look);   // the header: nothing yet
  vm.at_tick(find_tick(1) + 1, look);   // the first announcement
  vm.at_tick(find_tick(2) - 1, look);   // its last tick
  vm.at_tick(find_tick(2) + 1, look);   // the second announcement
  EXPECT_EQ(run(table_5000, find_tick(2) + 3), 0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].palette, 7);
  EXPECT_EQ(seen[0].notes, 0u);
  EXPECT_EQ(seen[0].file, "");
  for (int i : {1, 2}) {
    EXPECT_EQ(seen[i].palette, 46) << i;
    EXPECT_EQ(seen[i].notes, 2u) << i;
    EXPECT_EQ(seen[i].file, line(finds_5000[0])) << i;
    EXPECT_EQ(seen[i].row_12.substr(29, 21), " 198062399      PRIME") << i;
    EXPECT_EQ(seen[i].row_25.substr(19, 3), " 1 ") << i;
  }
  EXPECT_EQ(seen[3].palette, 46);
  EXPECT_EQ(seen[3].notes, 4u);
  EXPECT_EQ(seen[3].row_25.substr(19, 3), " 2 ");

  // Each find: 1000 Hz (divisor 1193182 / 1000) for 32/32 tick, then 16/32,
  // queued at the tick of the find; at the end the queue is drained once.
  const auto& notes = vm.speaker().played();
  ASSERT_EQ(notes.size(), 4u);
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].note, (pc::Note{1193, i % 2 == 0 ? 32u : 16u})) << i;
    EXPECT_EQ(notes[i].queued_at_tick, find_tick(static_cast<int>(i / 2) + 1)) << i;
  }
  EXPECT_EQ(vm.speaker().drains(), 1);
}

TEST_F(BigprimesTest, TheHighlightNeedsAnEgaOrVgaAdapter) {
  vm.set_environment("HERC", "Y");
  std::vector<uint8_t> palettes;
  vm.at_tick(find_tick(1) + 1, [&](virt::VirtualMachine& m) { palettes.push_back(m.video().palette(7)); });
  EXPECT_EQ(run(table_5000, find_tick(1) + 3), 0);
  EXPECT_EQ(palettes, std::vector<uint8_t>{7});
  EXPECT_EQ(vm.speaker().played().size(), 2u);
  EXPECT_EQ(output(), line(finds_5000[0]));
}

TEST_F(BigprimesTest, EscDuringATestEndsTheProgramWhenTheTestIsOver) {
  // Esc comes during the first divisor read of the first test; the test
  // reads on to its end (the first start, 198062395 = 5 x 39612479, stops
  // at its second divisor, 5) and the program ends at the poll after it.
  const int reads_before = 2;
  vm.dos().add_file("PRIMES.DAT", table_5000);
  vm.dos().during_call(DosCall::read, reads_before + 1, [&] { vm.strike(esc); });
  EXPECT_EQ(vm.run(bigprimes_program), 0);
  EXPECT_EQ(vm.dos().call_count(DosCall::read), reads_before + 2);
  EXPECT_EQ(row(12), std::string(29, ' ') + " 198062395");
  EXPECT_EQ(output(), "");
}

TEST_F(BigprimesTest, EscWhileAFindIsWrittenNeverCutsItsLine) {
  // The number and its line end are one statement: Esc struck during the
  // number's write is acted on after the CR LF.
  const int writes_before = 1;  // creating BIGPRIME.DAT cuts it with an empty write
  vm.dos().add_file("PRIMES.DAT", table_5000);
  vm.dos().during_call(DosCall::write, writes_before + 1, [&] { vm.strike(esc); });
  EXPECT_EQ(vm.run(bigprimes_program), 0);
  EXPECT_EQ(output(), line(finds_5000[0]));
}

TEST_F(BigprimesTest, EscDuringAPauseEndsTheProgramWithinATick) {
  struct Case {
    const char* what;
    uint32_t esc_tick;
  };
  for (const Case& c : {Case{"the header", start_tick + 10}, Case{"an announcement", find_tick(1) + 4}}) {
    virt::VirtualMachine machine;
    machine.clock().set_ticks(start_tick);
    machine.dos().add_file("PRIMES.DAT", table_5000);
    machine.at_tick(c.esc_tick, [](virt::VirtualMachine& m) { m.strike(esc); });
    EXPECT_EQ(machine.run(bigprimes_program), 0) << c.what;
    EXPECT_EQ(machine.clock().ticks(), c.esc_tick) << c.what;
  }
}

TEST_F(BigprimesTest, EscDuringAnAnnouncementLeavesTheHighlightAndTheScreenAndLetsTheTonesFinish) {
  EXPECT_EQ(run(table_5000, find_tick(1) + 4), 0);
  EXPECT_EQ(palette_7(), 46);
  EXPECT_EQ(row(12), std::string(29, ' ') + " 198062399      PRIME");
  EXPECT_EQ(row(25), "                    1");
  EXPECT_EQ(vm.speaker().played().size(), 2u);
  EXPECT_EQ(vm.speaker().drains(), 1);
  EXPECT_EQ(output(), line(finds_5000[0]));
}

TEST_F(BigprimesTest, EscWithALockOrAShiftKeyDoesNotEndTheProgram) {
  const uint8_t states[] = {pc::shift::caps_lock, pc::shift::num_lock, pc::shift::left_shift, pc::shift::ctrl,
                            pc::shift::alt};
  uint32_t tick = start_tick + 2;
  for (uint8_t state : states) strike_at(tick++, with_shift_state(esc, state));
  // Scroll Lock does not matter: this Esc ends it during the second announcement.
  EXPECT_EQ(run(table_5000, find_tick(2) + 2), 0);
  EXPECT_EQ(output(), line(finds_5000[0]) + line(finds_5000[1]));
}

TEST_F(BigprimesTest, EscWithScrollLockEndsTheProgram) {
  vm.dos().add_file("PRIMES.DAT", table_5000);
  strike_at(start_tick + 2, with_shift_state(esc, pc::shift::scroll_lock));
  EXPECT_EQ(vm.run(bigprimes_program), 0);
  EXPECT_EQ(vm.clock().ticks(), start_tick + 2);
}

TEST_F(BigprimesTest, CtrlBreakEndsTheProgramAtTheNextScreenWrite) {
  // Struck in the header's pause, it is acted on when the search writes
  // its first text, the blank candidate field after the cleared screen.
  vm.dos().add_file("PRIMES.DAT", table_5000);
  strike_at(start_tick + 10, ctrl_break);
  EXPECT_EQ(vm.run(bigprimes_program), 0);
  EXPECT_EQ(vm.clock().ticks(), header_end);
  EXPECT_EQ(vm.screen_text(), "");
  EXPECT_EQ(output(), "");
}

TEST_F(BigprimesTest, AMissingTableIsCreatedEmptyAndStopsWithError63AfterTheOutputFileIsCreated) {
  EXPECT_EQ(vm.run(bigprimes_program), 63);
  EXPECT_EQ(vm.dos().file_contents("PRIMES.DAT"), "");
  EXPECT_EQ(output(), "");
  EXPECT_EQ(vm.screen_text().substr(0, 22), "\nError 63 at pgm-ctr: ");
}

TEST_F(BigprimesTest, ACountOfZeroOrBelowStopsWithError63) {
  for (const int32_t count : {0, -1}) {
    virt::VirtualMachine machine;
    machine.dos().add_file("PRIMES.DAT", table_bytes({count, 3, 5, 7}));
    EXPECT_EQ(machine.run(bigprimes_program), 63) << count;
  }
}

TEST_F(BigprimesTest, ACountPastTheEndStartsEveryRunAtOneWhichIsNotPrime) {
  // highest_prime reads as 0, so every start is 0, made odd: 1. A candidate
  // below 2 is not prime, and the run goes on to 3.
  EXPECT_EQ(run(table_bytes({1000, 3, 5, 7}), find_tick(2) + 2), 0);
  EXPECT_EQ(output(), line("3") + line("3"));
}

TEST_F(BigprimesTest, ASecondRunAppendsToTheLinesOfTheFirst) {
  vm.dos().add_file("BIGPRIME.DAT", line("11"));
  EXPECT_EQ(run(table_5000, find_tick(1) + 2), 0);
  EXPECT_EQ(output(), line("11") + line(finds_5000[0]));
}

TEST_F(BigprimesTest, AFullDiskStopsWithError61AndKeepsTheLinesWrittenBefore) {
  vm.dos().add_file("BIGPRIME.DAT", line("11"));
  vm.at_tick(find_tick(1) + 1, [](virt::VirtualMachine& m) { m.dos().set_free_bytes(4); });
  vm.dos().add_file("PRIMES.DAT", table_5000);
  EXPECT_EQ(vm.run(bigprimes_program), 61);
  // The second find's line is cut after 4 bytes; the error comes before
  // the marker and the count of that find.
  EXPECT_EQ(output(), line("11") + line(finds_5000[0]) + " " + finds_5000[1].substr(0, 3));
  EXPECT_NE(vm.screen_text().find("Error 61 at pgm-ctr: "), std::string::npos);
  EXPECT_EQ(row(12).find("PRIME"), std::string::npos);
  EXPECT_EQ(row(25), "                    1");
  EXPECT_EQ(palette_7(), 46);
}

TEST_F(BigprimesTest, AReadOnlyOutputFileStopsTheStart) {
  vm.dos().add_file("BIGPRIME.DAT", line("11"), pc::attribute::read_only);
  vm.dos().add_file("PRIMES.DAT", table_5000);
  const int status = vm.run(bigprimes_program);
  EXPECT_EQ(status, 75);
  EXPECT_EQ(output(), line("11"));
  EXPECT_NE(vm.screen_text().find("Error 75 at pgm-ctr: "), std::string::npos);
}

TEST_F(BigprimesTest, TheCountOfFindsPasses32767) {
  // A table whose every start is 1 finds 3 at every run.
  constexpr int finds = 32769;
  vm.dos().add_file("PRIMES.DAT", table_bytes({1000, 3, 5, 7}));
  strike_at(find_tick(finds) + 2, esc);
  EXPECT_EQ(vm.run(bigprimes_program), 0);
  EXPECT_EQ(row(25), "                    32769");
  EXPECT_EQ(output().size(), finds * line("3").size());
}

// trial_divide on tables made for each stop rule.
struct DivisionCase {
  const char* what;
  std::string table;
  int64_t candidate, divisor_limit;
  int16_t is_prime;
};

TEST(TrialDivide, StopsAtADivisorTheLimitAZeroRecordOrTheEndOfTheFile) {
  const std::string primes_to_29 = prime_table(10);  // 3 .. 29
  const DivisionCase cases[] = {
      {"9, limit 3: composite", primes_to_29, 9, 3, 0},
      {"11, limit 3: 3 tried, then 5 stops", primes_to_29, 11, 3, -1},
      {"3, limit 2: 3 stops before any division", primes_to_29, 3, 2, -1},
      {"a divisor equal to the limit counts", primes_to_29, 29 * 31, 29, 0},
      {"the square of a stored prime", primes_to_29, 23 * 23, 23, 0},
      {"the first prime above the limit is not tried", primes_to_29, 5 * 7, 4, -1},
      {"the count record is never a divisor", table_bytes({5, 3, 7, 11}), 25, 5, -1},
      {"a zero record ends the test", table_bytes({4, 3, 0, 7}), 49, 7, -1},
      {"the table's end (a zero read) ends the test", table_bytes({3, 3, 5}), 49, 7, -1},
      {"a short last record is zero-padded and tried", table_bytes({3, 3, 5}) + std::string("\x07\x00", 2), 49, 7,
       0},
      {"after a short last record the end-of-file mark stops", table_bytes({3, 3, 5}) + std::string("\x07\x00", 2),
       11 * 11, 11, -1},
      {"1 is not prime", primes_to_29, 1, 1, 0},
      {"a 19-digit prime against 3 .. 29 only", primes_to_29, 4611686014132420609, 2147483647, -1},
  };
  for (const DivisionCase& c : cases) {
    virt::VirtualMachine vm;
    vm.dos().add_file("PRIMES.DAT", c.table);
    int16_t result = 1;
    EXPECT_EQ(test_support::run_on(vm, [&] { result = bigprimes::test_candidate(c.candidate, c.divisor_limit); }), 0);
    EXPECT_EQ(result, c.is_prime) << c.what;
  }
}

}  // namespace
