// Console output on the virtual machine: the write path, wrap, the deferred
// wrap at the bottom-right cell, scroll, the fit rule and the cursor.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/errors.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::home_cursor;
using test_support::run_on;

// The cursor is homed before each test, so text printed without a set_cursor first starts at row
// 1, column 1.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { home_cursor(vm); }
  virt::VirtualMachine vm;
};

TEST_F(ConsoleTest, FullRowMovesToNextRowAndEndLineLeavesAnEmptyRow) {
  int row_after_text = 0, column_after_text = 0;
  run_on(vm, [&] {
    rt::set_cursor(3, 1);
    // Eighty characters from column 1 fill the row exactly and the wrap follows at once, so the
    // position is already row 4, column 1. The end_line then moves on to row 5 and leaves row 4
    // blank.
    rt::print_text(std::string(80, 'x'));
    row_after_text = rt::console().row;
    column_after_text = rt::console().column;
    rt::end_line();
    rt::print_text("next");
  });
  EXPECT_EQ(row_after_text, 4);
  EXPECT_EQ(column_after_text, 1);
  EXPECT_EQ(vm.row_text(3), std::string(80, 'x'));
  EXPECT_EQ(vm.row_text(4), std::string(80, ' '));
  EXPECT_EQ(vm.row_text(5).substr(0, 4), "next");
}

TEST_F(ConsoleTest, BottomRightCellIsNeverLostToAnEarlyScroll) {
  int column_in_deferred_wrap = -1;
  run_on(vm, [&] {
    rt::set_cursor(1, 1);
    rt::print_text("top");
    rt::set_cursor(25, 1);
    // The Z lands in column 80 of the bottom row. The wrap is only noted, as column 0; a scroll at
    // this point would push "top" off row 1.
    rt::print_text(std::string(79, 'a') + "Z");
    column_in_deferred_wrap = rt::console().column;
  });
  EXPECT_EQ(column_in_deferred_wrap, 0);
  EXPECT_EQ(vm.row_text(1).substr(0, 3), "top");
  EXPECT_EQ(vm.row_text(25).back(), 'Z');
  // The hardware cursor shows at the left column of the bottom row.
  EXPECT_EQ(vm.video().cursor_row(), 24);
  EXPECT_EQ(vm.video().cursor_column(), 0);
}

TEST_F(ConsoleTest, WriteAfterDeferredWrapScrollsFirst) {
  run_on(vm, [] {
    rt::set_cursor(1, 1);
    rt::print_text("top");
    rt::set_cursor(25, 1);
    rt::print_text(std::string(79, 'a') + "Z");
    // The pending wrap is carried out before the first character is stored: row 25 moves up to row
    // 24, "top" leaves the screen and the text starts in column 1.
    rt::print_text("more");
  });
  EXPECT_EQ(vm.row_text(1).substr(0, 3), "   ");
  EXPECT_EQ(vm.row_text(24).back(), 'Z');
  EXPECT_EQ(vm.row_text(25).substr(0, 5), "more ");
}

TEST_F(ConsoleTest, EndLineAfterDeferredWrapLeavesAnEmptyBottomRow) {
  run_on(vm, [] {
    rt::set_cursor(25, 1);
    rt::print_text(std::string(80, 'b'));
    // Two scrolls happen here, one for the pending wrap and one for the line end, so the row of b
    // moves from 25 to 23 and row 24 stays blank.
    rt::end_line();
  });
  EXPECT_EQ(vm.row_text(23), std::string(80, 'b'));
  EXPECT_EQ(vm.row_text(24), std::string(80, ' '));
  // The console state is read after the program has ended and still holds its last position.
  EXPECT_EQ(rt::console().row, 25);
  EXPECT_EQ(rt::console().column, 1);
}

TEST_F(ConsoleTest, FitRuleMovesAnItemThatWouldPassTheRightColumn) {
  run_on(vm, [] {
    rt::set_cursor(1, 41);
    rt::print_text(std::string(40, 'f'));  // ends at column 80: stays
    rt::set_cursor(3, 41);
    rt::print_text(std::string(41, 'g'));  // would end at 81: new line first
  });
  EXPECT_EQ(vm.row_text(1).substr(40), std::string(40, 'f'));
  EXPECT_EQ(vm.row_text(3), std::string(80, ' '));
  EXPECT_EQ(vm.row_text(4).substr(0, 41), std::string(41, 'g'));
}

TEST_F(ConsoleTest, ItemLongerThanALineWrapsWhereItStands) {
  run_on(vm, [] {
    rt::set_cursor(2, 71);
    // At 85 characters the item would not fit on a fresh row either, so it is not moved: 10
    // characters fill columns 71 to 80 and the other 75 go on in row 3.
    rt::print_text(std::string(85, 'w'));
  });
  EXPECT_EQ(vm.row_text(2).substr(70), std::string(10, 'w'));
  EXPECT_EQ(vm.row_text(3), std::string(75, 'w') + std::string(5, ' '));
}

TEST_F(ConsoleTest, EveryByteIsStoredAsAGlyph) {
  // The length must be given, because the text ends in a zero byte that a plain C string would
  // lose. Bell, carriage return and line feed take a cell each instead of acting as controls.
  run_on(vm, [] { rt::print_text(std::string("\x07\x0D\x0A\xFB\x00", 5)); });
  EXPECT_EQ(vm.row_text(1).substr(0, 5), std::string("\x07\x0D\x0A\xFB\x00", 5));
  EXPECT_EQ(vm.video().cell(0, 0).attribute, 0x07);
}

TEST_F(ConsoleTest, SetCursorAcceptsTheWindowAndRefusesOutside) {
  struct Case {
    int row, column;
    int expected_status;
  };
  for (const Case& c : {Case{25, 80, 0}, Case{1, 1, 0}, Case{26, 1, 5}, Case{1, 81, 5}, Case{0, 1, 5},
                        Case{1, 0, 5}, Case{-1, -1, 5}}) {
    // A refused position ends the program with error 5, so each case needs a machine of its own.
    virt::VirtualMachine fresh;
    EXPECT_EQ(run_on(fresh, [&] { rt::set_cursor(static_cast<rt::int16>(c.row), static_cast<rt::int16>(c.column)); }),
              c.expected_status)
        << c.row << "," << c.column;
  }
}

TEST_F(ConsoleTest, OutputStartsWhereTheShellLeftTheCursor) {
  vm.video().cell(6, 0).character = '$';
  // The video calls count from 0 and row_text from 1: row 6, column 2 here is the third cell of
  // row 7 there.
  vm.video().set_cursor_position(6, 2);
  run_on(vm, [] { rt::print_text("hi"); });
  EXPECT_EQ(vm.row_text(7).substr(0, 4), "$ hi");
}

TEST_F(ConsoleTest, ClearScreenBlanksWithTheTextAttributeAndHomesTheCursor) {
  vm.video().cell(10, 10).character = 'q';
  run_on(vm, [] {
    // The attribute is set before the clear, which gives it to every blank it writes.
    rt::console().text_attribute = 0x1E;
    rt::clear_screen();
    rt::print_text("a");
  });
  EXPECT_EQ(vm.screen_text(), "a");
  EXPECT_EQ(vm.video().cell(10, 10), (pc::TextCell{' ', 0x1E}));
}

TEST_F(ConsoleTest, PrintNumberUsesThePlainRendering) {
  run_on(vm, [] {
    // A number that is not negative gets a blank in place of its sign, and each number is followed
    // by one blank: " 154 " and then "-7 ".
    rt::print_number(154, rt::DigitBudget::long_integer);
    rt::print_number(-7, rt::DigitBudget::short_integer);
  });
  EXPECT_EQ(vm.row_text(1).substr(0, 9), " 154 -7  ");
}

}  // namespace
