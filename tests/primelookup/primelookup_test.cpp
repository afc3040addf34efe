// primelookup on the virtual machine: the dialogue over a table of the first
// 5000 primes, the ordinals at the edges of the table, negative ordinals and
// their run-time errors, rounding of the typed value, and tables that are
// missing, short, damaged or at the limits of the program's arithmetic.
#include "primelookup/primelookup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/keymap.h"
#include "tests/support/prime_tables.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::home_cursor;
using test_support::prime_table;
using test_support::table_bytes;

// The 40-byte table of the primes up to 29: count 10, then 3, 5, ..., 29.
const std::string primes_to_29 = prime_table(10);

class PrimelookupTest : public ::testing::Test {
 protected:
  void SetUp() override { home_cursor(vm); }

  // Runs the program with `table` as PRIMES.DAT and `keys` typed.
  int run(std::string_view table, std::string_view keys) {
    vm.dos().add_file("PRIMES.DAT", table);
    vm.type(keys);
    return vm.run(primelookup_program);
  }

  // The screen rows from `first` to `last`, trailing blanks cut.
  std::vector<std::string> rows(int first, int last) const {
    std::vector<std::string> text;
    for (int row = first; row <= last; ++row) {
      std::string line = vm.row_text(row);
      line.erase(line.find_last_not_of(' ') + 1);
      text.push_back(std::move(line));
    }
    return text;
  }

  // The last non-empty screen row.
  std::string last_line() const {
    const std::string screen = vm.screen_text();
    return screen.substr(screen.rfind('\n') + 1);
  }

  virt::VirtualMachine vm;
};

TEST_F(PrimelookupTest, AnswersOrdinalsFromTheTableOfTheFirst5000Primes) {
  EXPECT_EQ(run(prime_table(5000), "1\r1000\r9999\r0\r"), 0);
  EXPECT_EQ(vm.screen_text(),
            "Highest stored prime =        48611  No.      5000\n"
            "Maximum number tested               2363029321\n"
            "\n"
            "Ref.  Number  1\n"
            "            1th Prime =              2\n"
            "Ref.  Number  1000\n"
            "         1000th Prime =           7919\n"
            "Ref.  Number  9999\n"
            "Too High\n"
            "Ref.  Number  0\n"
            "            0th Prime =           5000");
  // The end leaves the cursor at the start of the line below the last answer.
  EXPECT_EQ(vm.video().cursor_row(), 11);
  EXPECT_EQ(vm.video().cursor_column(), 0);
}

TEST_F(PrimelookupTest, TypingZeroEndsTheProgramEvenWhenItIsTooHigh) {
  EXPECT_EQ(run(table_bytes({-536870912}), "0\r1\r"), 0);
  EXPECT_EQ(last_line(), "Too High");
}

TEST_F(PrimelookupTest, TooHighIsWrittenWithItsTrailingBlank) {
  for (int column = 0; column < pc::text_columns; ++column) vm.video().cell(4, column).character = '~';
  run(primes_to_29, "11\r0\r");
  EXPECT_EQ(vm.row_text(5).substr(0, 11), "Too High ~~");
}

TEST_F(PrimelookupTest, AnswersAtTheEdgesOfTheTableAndForEveryFormOfTypedNumber) {
  EXPECT_EQ(run(primes_to_29, "10\r11\r2\r2.5\r3.5\r1e1\r12abc\r 7\r&H3\r\r"), 0);
  EXPECT_EQ(rows(1, 23), (std::vector<std::string>{
                             "Highest stored prime =           29  No.        10",
                             "Maximum number tested                      841",
                             "",
                             "Ref.  Number  10",  // the count: the highest stored prime
                             "           10th Prime =             29",
                             "Ref.  Number  11",  // one above the count
                             "Too High",
                             "Ref.  Number  2",
                             "            2th Prime =              3",
                             "Ref.  Number  2.5",  // ties round to even
                             "            2th Prime =              3",
                             "Ref.  Number  3.5",
                             "            4th Prime =              7",
                             "Ref.  Number  1e1",
                             "           10th Prime =             29",
                             "Ref.  Number  12abc",
                             "Too High",
                             "Ref.  Number   7",
                             "            7th Prime =             17",
                             "Ref.  Number  &H3",
                             "            3th Prime =              5",
                             "Ref.  Number",  // an empty line reads as 0
                             "            0th Prime =             10",
                         }));
}

TEST_F(PrimelookupTest, TypedValuesAboveTheThirtyTwoBitRangeAreTooHigh) {
  EXPECT_EQ(run(primes_to_29, "2147483647\r2147483648\r1e30\r1e5000\r0\r"), 0);
  EXPECT_EQ(rows(4, 12), (std::vector<std::string>{
                             "Ref.  Number  2147483647",
                             "Too High",
                             "Ref.  Number  2147483648",
                             "Too High",
                             "Ref.  Number  1e30",
                             "Too High",
                             "Ref.  Number  1e5000",
                             "Too High",
                             "Ref.  Number  0",
                         }));
}

TEST_F(PrimelookupTest, NegativeOrdinalsStopWithTheErrorOfTheirPositionOrProduct) {
  struct Case {
    std::string_view typed;
    int expected_code;
  };
  for (const Case& c : {Case{"-1", 63}, Case{"-0.6", 63}, Case{"-536870912", 63}, Case{"-536870913", 6},
                        Case{"-2147483648", 6}, Case{"-2147483649", 6}, Case{"-1e30", 6}}) {
    virt::VirtualMachine fresh;
    home_cursor(fresh);
    fresh.dos().add_file("PRIMES.DAT", primes_to_29);
    fresh.type(std::string(c.typed) + "\r");
    EXPECT_EQ(fresh.run(primelookup_program), c.expected_code) << c.typed;
    const std::string screen = fresh.screen_text();
    // The line end of the input, then the error line's own line end.
    const std::string expected_end = std::string(c.typed) + "\n\nError " + std::to_string(c.expected_code) + " at pgm-ctr: ";
    EXPECT_NE(screen.find("Ref.  Number  " + expected_end), std::string::npos) << c.typed << "\n" << screen;
  }
}

TEST_F(PrimelookupTest, MissingTableIsCreatedEmptyAndStopsWithError63) {
  EXPECT_EQ(vm.run(primelookup_program), 63);
  EXPECT_EQ(vm.dos().file_contents("PRIMES.DAT"), "");
  EXPECT_EQ(vm.dos().names(), std::vector<std::string>{"PRIMES.DAT"});
  EXPECT_EQ(vm.screen_text().substr(0, 22), "\nError 63 at pgm-ctr: ");
}

TEST_F(PrimelookupTest, TheErrorLineNamesTheStatementThatFailed) {
  virt::VirtualMachine header_failure;
  home_cursor(header_failure);
  header_failure.run(primelookup_program);
  const std::string header_location = header_failure.screen_text().substr(22);

  run(primes_to_29, "-1\r");
  const std::string answer_line = last_line();
  const std::string answer_location = answer_line.substr(answer_line.rfind(' ') + 1);
  EXPECT_NE(header_location, answer_location);
  EXPECT_GT(std::stoi(header_location), 0);
  EXPECT_GT(std::stoi(answer_location), 0);
}

TEST_F(PrimelookupTest, TableNameIsFoundInAnyCase) {
  vm.dos().add_file("primes.dat", primes_to_29);
  vm.type("0\r");
  EXPECT_EQ(vm.run(primelookup_program), 0);
  EXPECT_EQ(rows(1, 1)[0], "Highest stored prime =           29  No.        10");
}

TEST_F(PrimelookupTest, ShortTablesReadTheMissingBytesAsZero) {
  // A 6-byte table whose count says 2: cell 2 is the bytes 05 00 and two zeros.
  EXPECT_EQ(run(std::string("\x02\0\0\0\x05\0", 6), "2\r0\r"), 0);
  EXPECT_EQ(rows(1, 7), (std::vector<std::string>{
                            "Highest stored prime =            5  No.         2",
                            "Maximum number tested                       25",
                            "",
                            "Ref.  Number  2",
                            "            2th Prime =              5",
                            "Ref.  Number  0",
                            "            0th Prime =              2",
                        }));
}

TEST_F(PrimelookupTest, CountsAtTheLimitOfTheProductFourTimesN) {
  // 4 x 536870911 fits: the highest prime's cell lies past the end, reads 0.
  EXPECT_EQ(run(table_bytes({536870911}), "536870911\r0\r"), 0);
  EXPECT_EQ(rows(1, 7), (std::vector<std::string>{
                            "Highest stored prime =            0  No. 536870911",
                            "Maximum number tested                        0",
                            "",
                            "Ref.  Number  536870911",
                            "    536870911th Prime =              0",
                            "Ref.  Number  0",
                            "            0th Prime =      536870911",
                        }));

  // 4 x 2^29 does not fit in 32 bits: error 6 before the header.
  virt::VirtualMachine too_many;
  home_cursor(too_many);
  too_many.dos().add_file("PRIMES.DAT", table_bytes({536870912}));
  EXPECT_EQ(too_many.run(primelookup_program), 6);
  EXPECT_EQ(too_many.screen_text().substr(0, 21), "\nError 6 at pgm-ctr: ");
}

TEST_F(PrimelookupTest, CountsOfZeroAndBelowStopAtTheHeader) {
  struct Case {
    int32_t count;
    int expected_code;
  };
  for (const Case& c : {Case{0, 63}, Case{-1, 63}, Case{-536870911, 63}, Case{-536870913, 6}}) {
    virt::VirtualMachine fresh;
    home_cursor(fresh);
    fresh.dos().add_file("PRIMES.DAT", table_bytes({c.count, 3, 5}));
    EXPECT_EQ(fresh.run(primelookup_program), c.expected_code) << c.count;
    EXPECT_EQ(fresh.screen_text().find("Error " + std::to_string(c.expected_code) + " at pgm-ctr: "), 1u) << c.count;
  }
}

TEST_F(PrimelookupTest, ATenCharacterCountOverflowsItsField) {
  // 4 x -536870912 is exactly -2^31; the plain subtraction of 4 wraps to a
  // position far past the end, so the header shows 0 and the count with the
  // overflow marker. Every ordinal above the count is then too high.
  EXPECT_EQ(run(table_bytes({-536870912}), "5\r-536870912\r"), 63);
  EXPECT_EQ(rows(1, 7), (std::vector<std::string>{
                            "Highest stored prime =            0  No. %-536870912",
                            "Maximum number tested                        0",
                            "",
                            "Ref.  Number  5",
                            "Too High",
                            "Ref.  Number  -536870912",
                            "",
                        }));
  EXPECT_EQ(rows(8, 8)[0].substr(0, 21), "Error 63 at pgm-ctr: ");
}

TEST_F(PrimelookupTest, HighestPossiblePrimeAndItsNineteenDigitSquare) {
  EXPECT_EQ(run(table_bytes({2, 2147483647}), "2\r0\r"), 0);
  const std::vector<std::string> screen = rows(1, 5);
  EXPECT_EQ(screen[0], "Highest stored prime =   2147483647  No.         2");
  // 2147483647^2 = 4611686014132420609, shown exactly: the masks show every
  // digit of an integer that has more than the conversion's 18.
  EXPECT_EQ(screen[1], "Maximum number tested      4611686014132420609");
  EXPECT_EQ(screen[4], "            2th Prime =     2147483647");
}

TEST_F(PrimelookupTest, StoredValuesWithTheTopBitSetPrintAsNegative) {
  EXPECT_EQ(run(table_bytes({3, 3, -5}), "3\r0\r"), 0);
  EXPECT_EQ(rows(1, 5), (std::vector<std::string>{
                            "Highest stored prime =           -5  No.         3",
                            "Maximum number tested                       25",
                            "",
                            "Ref.  Number  3",
                            "            3th Prime =             -5",
                        }));
}

TEST_F(PrimelookupTest, CtrlBreakAtThePromptEndsWithoutAMessage) {
  vm.dos().add_file("PRIMES.DAT", primes_to_29);
  vm.type("12");
  vm.press(pc::KeyEvent{pc::scan::scroll_lock, 0, pc::shift::ctrl});
  EXPECT_EQ(vm.run(primelookup_program), 0);
  EXPECT_EQ(last_line(), "Ref.  Number  12");
}

TEST_F(PrimelookupTest, NothingIsWrittenToTheTableAndTheChannelIsClosed) {
  run(primes_to_29, "5\r0\r");
  EXPECT_EQ(vm.dos().file_contents("PRIMES.DAT"), primes_to_29);
  EXPECT_EQ(vm.dos().call_count(virt::DosCall::write), 0);
  EXPECT_EQ(vm.dos().open_handles(), 0);
}

}  // namespace
