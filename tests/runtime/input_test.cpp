// Line input on the virtual machine: the prompt, the echo and its erasing
// on the screen cells, the wrap across rows, the buffer limit, the keys that
// have no character, the cursor during input and Ctrl+Break at the key wait.
#include "runtime/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/platform/keymap.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::home_cursor;
using test_support::run_on;

// An arrow key carries no character and is known by its scan code, while 8 and 27 are known by
// their character: Ctrl+H sends 8 from scan code 0x23 and must erase as well.
const pc::KeyEvent left_arrow = pc::key_without_character(pc::scan::left);
const pc::KeyEvent up_arrow = pc::key_without_character(pc::scan::up);
const pc::KeyEvent backspace = pc::key_for_character(8);
const pc::KeyEvent escape = pc::key_for_character(27);
const pc::KeyEvent enter = pc::key_for_character(13);
// Shares its scan code with Scroll Lock; the Ctrl state makes it the break.
const pc::KeyEvent ctrl_break{pc::scan::scroll_lock, 0, pc::shift::ctrl};

// A grey key of the enhanced keyboard (E0h prefix, no character).
pc::KeyEvent grey(uint8_t scan_code) {
  pc::KeyEvent key = pc::key_without_character(scan_code);
  // The prefix is all that sets this key apart from the keypad key of the same scan code.
  key.prefix = pc::KeyEvent::Prefix::extended;
  return key;
}

// Keys and callbacks are queued on `vm` first and consumed in that order once run_on starts the
// program, so a test queues everything, normally with a closing Enter, before it runs the input.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { home_cursor(vm); }

  // Presses each key in turn at the program's next waits.
  void press(const std::vector<pc::KeyEvent>& keys) {
    for (const pc::KeyEvent& key : keys) vm.press(key);
  }

  // Runs one input_number with `prompt` and no question mark.
  rt::float80 input(std::string_view prompt = "", rt::LineEnd line_end = rt::LineEnd::after_enter) {
    // Stays -999 if the program ends before input_number returns, which 0 could not show, since a
    // line without a number also reads as 0.
    rt::float80 value = -999;
    run_on(vm, [&] { value = rt::input_number(prompt, rt::QuestionMark::suppressed, line_end); });
    return value;
  }

  // The line buffer belongs to the run-time and not to `vm`, so this gives the line of the latest
  // run on whichever machine. The length counts too, so stored zeros take part in comparisons.
  std::string typed_line() const { return std::string(rt::line_buffer().text()); }

  virt::VirtualMachine vm;
};

TEST_F(InputTest, PromptWithoutQuestionMarkThenCursorAtColumnOneBelow) {
  vm.type("12\r");
  int row = 0, column = 0;
  rt::float80 value = 0;
  run_on(vm, [&] {
    value = rt::input_number("Ref.  Number  ", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    // Sampled inside the program, directly after the call, to get the position as input_number
    // left it. Console rows and columns count from 1.
    row = rt::console().row;
    column = rt::console().column;
  });
  EXPECT_EQ(value, 12);
  EXPECT_EQ(vm.screen_text(), "Ref.  Number  12");
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
}

TEST_F(InputTest, QuestionMarkAndBlankFollowThePrompt) {
  vm.type("5\r");
  rt::float80 value = 0;
  run_on(vm, [&] { value = rt::input_number("Count", rt::QuestionMark::shown, rt::LineEnd::after_enter); });
  EXPECT_EQ(value, 5);
  EXPECT_EQ(vm.screen_text(), "Count? 5");
}

TEST_F(InputTest, WithoutLineEndTheCursorStaysBehindTheEcho) {
  vm.type("42\r");
  int row = 0, column = 0;
  run_on(vm, [&] {
    rt::input_number("n=", rt::QuestionMark::suppressed, rt::LineEnd::suppressed);
    row = rt::console().row;
    column = rt::console().column;
  });
  EXPECT_EQ(row, 1);
  // "n=42" fills columns 1 to 4.
  EXPECT_EQ(column, 5);
}

TEST_F(InputTest, PromptIsNotMovedToANewLineByItsLength) {
  // Counts from 0, so this is column 76 with five cells left: "Ref. " fills them and the other
  // nine characters of the prompt go to row 2, before the echoed 7.
  vm.video().set_cursor_position(0, 75);
  vm.type("7\r");
  input("Ref.  Number  ");
  EXPECT_EQ(vm.row_text(1).substr(75), "Ref. ");
  EXPECT_EQ(vm.row_text(2).substr(0, 10), " Number  7");
}

// One expected string serves for both buffer and screen, so an erase that reaches only one of them
// fails. The left arrow deletes rather than moves: "45", left arrow, "6" gives "46". Keypad 4 has
// the same scan code but carries a character, so it is typed.
TEST_F(InputTest, EditingKeysChangeBufferAndScreenAlike) {
  struct Case {
    std::string_view name;
    std::vector<pc::KeyEvent> keys;
    std::string_view line;  // what the buffer holds and the screen shows
    rt::float80 value;
  };
  auto keys = [](std::string_view text) {
    std::vector<pc::KeyEvent> events;
    for (char c : text) events.push_back(pc::key_for_character(static_cast<uint8_t>(c)));
    return events;
  };
  auto join = [](std::vector<std::vector<pc::KeyEvent>> parts) {
    std::vector<pc::KeyEvent> events;
    for (auto& part : parts) events.insert(events.end(), part.begin(), part.end());
    return events;
  };
  const std::vector<Case> cases = {
      {"backspace", join({keys("12"), {backspace}, keys("3")}), "13", 13},
      {"escape", join({keys("text"), {escape}, keys("7")}), "7", 7},
      {"left arrow", join({keys("45"), {left_arrow}, keys("6")}), "46", 46},
      {"grey left arrow", join({keys("45"), {grey(pc::scan::left)}, keys("6")}), "46", 46},
      {"backspace on empty line", join({{backspace, backspace}, keys("8")}), "8", 8},
      {"escape on empty line", join({{escape}, keys("9")}), "9", 9},
      {"escape then backspace", join({keys("99"), {escape, backspace}, keys("1")}), "1", 1},
      {"ctrl+h is backspace", join({keys("12"), {pc::KeyEvent{0x23, 8, pc::shift::ctrl}}, keys("5")}), "15", 15},
      {"keypad 4 is a digit", join({{pc::KeyEvent{pc::scan::left, '4', pc::shift::num_lock}}}), "4", 4},
  };
  for (const Case& c : cases) {
    // A machine for each case keeps the echo of earlier cases out of screen_text().
    virt::VirtualMachine fresh;
    home_cursor(fresh);
    for (const pc::KeyEvent& key : c.keys) fresh.press(key);
    fresh.press(enter);
    rt::float80 value = -1;
    run_on(fresh, [&] { value = rt::input_number("", rt::QuestionMark::suppressed, rt::LineEnd::after_enter); });
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(typed_line(), c.line) << c.name;
    EXPECT_EQ(fresh.screen_text(), c.line) << c.name;
  }
}

TEST_F(InputTest, BackspaceOnAnEmptyLineLeavesThePromptAlone) {
  // All three erasing keys meet an empty line; the prompt is 14 characters long, so the cursor
  // must still be at column 15.
  press({backspace, escape, left_arrow, enter});
  int column = 0;
  run_on(vm, [&] {
    rt::input_number("Ref.  Number  ", rt::QuestionMark::suppressed, rt::LineEnd::suppressed);
    column = rt::console().column;
  });
  EXPECT_EQ(vm.row_text(1).substr(0, 16), "Ref.  Number    ");
  EXPECT_EQ(column, 15);
}

TEST_F(InputTest, KeysWithoutACharacterStoreZeroWhichEndsTheNumber) {
  // Each of the three middle keys stores one zero, so the line is five characters long, but the
  // number stops at the first zero and the 2 is not read.
  press({pc::key_for_character('1'), up_arrow, grey(pc::scan::home), pc::key_without_character(pc::scan::f1),
         pc::key_for_character('2'), enter});
  EXPECT_EQ(input(), 1);
  // The literal is split because "\02" would be taken as a single octal escape; the explicit
  // length keeps the zeros in the string.
  EXPECT_EQ(typed_line(), std::string("1\0\0\0" "2", 5));
  EXPECT_EQ(vm.row_text(1).substr(0, 6), std::string("1\0\0\0" "2 ", 6));
}

TEST_F(InputTest, LockKeysTypeNothing) {
  const pc::KeyEvent scroll_lock = pc::key_without_character(pc::scan::scroll_lock, pc::shift::scroll_lock);
  const pc::KeyEvent caps_lock = pc::key_without_character(0x3A, pc::shift::caps_lock);
  // Had a lock key stored a zero as the up arrow does, the value would be 1 and not 12.
  press({pc::key_for_character('1'), scroll_lock, caps_lock, pc::key_for_character('2'), enter});
  EXPECT_EQ(input(), 12);
  EXPECT_EQ(typed_line(), "12");
}

TEST_F(InputTest, EchoWrapsAndTheEraseFollowsItBackAcrossTheRow) {
  vm.video().set_cursor_position(2, 78);  // row 3, column 79
  vm.type("abcd");
  press({backspace, backspace, backspace});
  int row = 0, column = 0;
  // Queued between the last backspace and Enter, so it sees the cursor after the erasing and
  // before the line end moves it.
  vm.at_next_wait([&](virt::VirtualMachine&) {
    row = rt::console().row;
    column = rt::console().column;
  });
  vm.type("\r");
  input();
  // "a" and "b" took columns 79 and 80 of row 3, "c" and "d" the start of row 4. Three erases go
  // back over the row boundary and leave the cursor where "b" stood.
  EXPECT_EQ(vm.row_text(3).substr(78), "a ");
  EXPECT_EQ(vm.row_text(4).substr(0, 2), "  ");
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 80);
  EXPECT_EQ(typed_line(), "a");
}

TEST_F(InputTest, EscapeErasesAWrappedLineBackToItsStart) {
  vm.video().set_cursor_position(5, 70);  // row 6, column 71
  // Ten of the 25 characters fit on row 6 and 15 go to row 7, so Escape has to clear cells on
  // both.
  vm.type(std::string(25, 'x'));
  press({escape});
  vm.type("3\r");
  EXPECT_EQ(input(), 3);
  EXPECT_EQ(vm.row_text(6).substr(70), "3         ");
  EXPECT_EQ(vm.row_text(7), std::string(80, ' '));
}

TEST_F(InputTest, EraseFromTheDeferredWrapTakesTheBottomRightCellWithoutAScroll) {
  // A mark in the top row, gone once the screen has scrolled.
  vm.video().cell(0, 0).character = 'T';
  vm.video().set_cursor_position(24, 78);  // row 25, column 79
  vm.type("ab");
  int column_after_echo = -1;
  // Runs when "ab" has been echoed and before the backspace. Column 0 means that the last column
  // is filled but the move to the next row still waits for another character.
  vm.at_next_wait([&](virt::VirtualMachine&) { column_after_echo = rt::console().column; });
  press({backspace});
  vm.type("yz\r");
  // A line end on the bottom row would scroll once more and shift the rows checked below.
  input("", rt::LineEnd::suppressed);
  EXPECT_EQ(column_after_echo, 0);  // the deferred wrap
  // "b" was erased in place; "y" took its cell and "z" scrolled the screen.
  EXPECT_EQ(vm.row_text(24).substr(78), "ay");
  EXPECT_EQ(vm.row_text(25).substr(0, 2), "z ");
  EXPECT_EQ(vm.row_text(1)[0], ' ');
  EXPECT_EQ(typed_line(), "ayz");
}

TEST_F(InputTest, EraseAtTheUpperLeftCornerDoesNothing) {
  vm.type("12");
  // Moves the cursor to the corner while the buffer still holds "12", so the erasing keys have
  // characters to delete but no cell to step back to. The buffer must then keep them too, or it
  // would no longer agree with the screen.
  vm.at_next_wait([](virt::VirtualMachine& machine) {
    rt::console().row = 1;
    rt::console().column = 1;
    machine.video().cell(0, 0).character = 'C';
  });
  press({backspace, escape});
  vm.type("\r");
  EXPECT_EQ(input(), 12);
  EXPECT_EQ(typed_line(), "12");
  EXPECT_EQ(vm.row_text(1)[0], 'C');
}

TEST_F(InputTest, AFullBufferIgnoresCharacterKeysButNotTheEditingKeys) {
  vm.type(std::string(255, '1'));
  vm.type("222");
  // The arrow would store a zero if there were room. The backspace frees one place, which the 3
  // takes, so the 4 is dropped again: 254 ones and a 3.
  press({up_arrow, backspace});
  vm.type("34\r");
  input();
  EXPECT_EQ(typed_line(), std::string(254, '1') + "3");
  // 255 characters fill rows 1 to 3 and 15 cells of row 4; nothing beyond.
  EXPECT_EQ(vm.row_text(3), std::string(80, '1'));
  EXPECT_EQ(vm.row_text(4), std::string(14, '1') + "3" + std::string(65, ' '));
}

TEST_F(InputTest, TheNumberIsReadFromTheStartOfTheLine) {
  vm.type(" 1,2\r");
  EXPECT_EQ(input(), 1);
  // Index 3 is the 2: the conversion passed the blank, the 1 and the comma. The four characters
  // take bytes 0 to 3, which puts the zero at 4.
  EXPECT_EQ(rt::line_buffer().position, 3);
  EXPECT_EQ(rt::line_buffer().bytes[4], 0);  // the terminating zero
}

TEST_F(InputTest, CtrlBreakAtTheKeyWaitEndsTheProgramWithoutAMessage) {
  vm.type("12");
  press({ctrl_break});
  // Stays unread: the echo checked below ends with 12.
  vm.type("3\r");
  bool returned = false;
  const int status = run_on(vm, [&] {
    rt::input_number("Ref.  Number  ", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    // Reached only if input_number returns; the break ends the program from inside the call, with
    // status 0.
    returned = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(vm.screen_text(), "Ref.  Number  12");
}

TEST_F(InputTest, CtrlBreakEmptiesTheKeyboardBuffer) {
  // Both keys arrive during one wait, the digit first, so the break has a waiting key to discard.
  // No Enter follows; the break alone ends read_line.
  vm.at_next_wait([](virt::VirtualMachine& machine) {
    machine.strike(pc::key_for_character('5'));
    machine.strike(ctrl_break);
  });
  EXPECT_EQ(run_on(vm, [] { rt::read_line(); }), 0);
  EXPECT_FALSE(vm.keyboard().key_available());
}

TEST_F(InputTest, ASuppressedCursorIsShownDuringInputOnly) {
  vm.video().set_cursor_visible(false);
  // These start at values the checks reject, so a callback that did not run is noticed.
  bool visible_while_waiting = false;
  int cursor_column_while_waiting = -1;
  vm.type("7");
  // Runs after the 7 is echoed: "? 7" fills three cells, which puts the cursor at column 3,
  // counted from 0 here.
  vm.at_next_wait([&](virt::VirtualMachine& machine) {
    visible_while_waiting = machine.video().cursor_visible();
    cursor_column_while_waiting = machine.video().cursor_column();
  });
  vm.type("\r");
  bool visible_after = true;
  run_on(vm, [&] {
    rt::input_number("? ", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    // Checked while the program still runs, so that input_number itself must have hidden the
    // cursor again, not the end of the program.
    visible_after = vm.video().cursor_visible();
  });
  EXPECT_TRUE(visible_while_waiting);
  EXPECT_EQ(cursor_column_while_waiting, 3);
  EXPECT_FALSE(visible_after);
  EXPECT_FALSE(vm.video().cursor_visible());
}

// The break leaves the input without a normal return, and the cursor shown for the wait must be
// hidden on that way out as well.
TEST_F(InputTest, CtrlBreakDuringInputLeavesASuppressedCursorSuppressed) {
  vm.video().set_cursor_visible(false);
  press({ctrl_break});
  run_on(vm, [] { rt::read_line(); });
  EXPECT_FALSE(vm.video().cursor_visible());
}

TEST_F(InputTest, KeysOnlyTheEnhancedKeyboardHasAreDroppedWithoutItsServices) {
  const pc::KeyEvent f11 = pc::key_without_character(pc::scan::f11);
  press({pc::key_for_character('1'), f11, pc::key_for_character('2'), enter});
  input();
  // With the enhanced services F11 arrives as a key without a character and stores a zero.
  EXPECT_EQ(typed_line(), std::string("1\0" "2", 3));

  virt::VirtualMachine old_keyboard;
  home_cursor(old_keyboard);
  // Set before the run; with this setting F11 never reaches the line, not even as a zero.
  old_keyboard.set_environment("101KEY", "no");
  for (const pc::KeyEvent& key : {pc::key_for_character('1'), f11, pc::key_for_character('2'), enter})
    old_keyboard.press(key);
  run_on(old_keyboard, [] { rt::read_line(); });
  EXPECT_EQ(typed_line(), "12");
}

}  // namespace
