// Run-time errors: the two tables, the platform-call rule, the error line,
// the deferred error, start checks, end steps and exit statuses.
#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/statement.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::home_cursor;
using test_support::run_on;

TEST(DosErrorTable, MapsEveryExtendedErrorCode) {
  // DOS extended error code -> run-time error code, row by row.
  const std::vector<std::pair<std::vector<uint16_t>, uint8_t>> rows = {
      {{0, 6, 11, 12, 13, 22, 24}, 51},
      {{1, 5, 16, 34, 35, 80, 255, 65535}, 75},
      {{2, 18}, 53},
      {{3}, 76},
      {{4}, 67},
      {{7, 9, 10}, 241},
      {{8}, 7},
      {{14, 15, 20}, 68},
      {{17}, 74},
      {{19, 32, 33}, 70},
      {{21}, 71},
      {{23, 25, 26, 27, 29, 30}, 72},
      {{28}, 27},
      {{31}, 57},
  };
  int covered = 0;
  for (const auto& [dos_codes, run_error] : rows)
    for (uint16_t dos_code : dos_codes) {
      EXPECT_EQ(rt::run_error_for_dos_error(dos_code), run_error) << "DOS code " << dos_code;
      // Only codes 0 to 33 are counted. A code left out of the rows makes the sum less than 34 and
      // one listed twice makes it greater; the larger codes are checked but not counted.
      covered += dos_code <= 33;
    }
  EXPECT_EQ(covered, 34);
}

TEST(CriticalErrorTable, MapsEveryFailureKind) {
  // The index is the failure kind, so kind 2, drive not ready, gives 71.
  const uint8_t expected[16] = {70, 68, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};
  for (uint8_t kind = 0; kind < 16; ++kind)
    EXPECT_EQ(rt::run_error_for_critical_error(kind), expected[kind]) << "kind " << int(kind);
}

TEST(PlatformCallRule, CriticalErrorWinsOverWhatTheServiceReturned) {
  virt::VirtualMachine vm;
  uint8_t with_critical = 0, without = 0, success = 0;
  run_on(vm, [&] {
    rt::begin_platform_call();
    rt::record_critical_error({2, "A"});  // drive not ready
    // The service reports success, yet the recorded critical error decides the result: kind 2
    // becomes 71.
    with_critical = rt::end_platform_call(pc::dos_error::none);
    rt::begin_platform_call();
    // The new begin_platform_call has dropped the earlier critical error, so the same returned
    // code now gives 0.
    without = rt::end_platform_call(pc::dos_error::none);
    rt::begin_platform_call();
    success = rt::end_platform_call(pc::dos_error::none);
  });
  EXPECT_EQ(with_critical, 71);
  EXPECT_EQ(without, 0);
  EXPECT_EQ(success, 0);
}

TEST(PlatformCallRule, EarlyDosUsesTheReturnedCodeCappedAtNineteen) {
  virt::VirtualMachine vm;
  // Under this DOS version the result comes from the code handed to end_platform_call, so no
  // extended error needs to be set up.
  vm.dos().set_version({2, 11});
  uint8_t not_found = 0, high = 0;
  run_on(vm, [&] {
    rt::begin_platform_call();
    not_found = rt::end_platform_call(pc::dos_error::file_not_found);
    rt::begin_platform_call();
    // General failure is DOS code 31, which the full table maps to 57. Capped at 19 it maps to 70
    // instead.
    high = rt::end_platform_call(pc::dos_error::general_failure);  // taken as 19
  });
  EXPECT_EQ(not_found, 53);
  EXPECT_EQ(high, 70);
}

class ErrorLineTest : public ::testing::Test {
 protected:
  // With the cursor at the top left, the line end that precedes every error line puts the message
  // on row 2.
  void SetUp() override { home_cursor(vm); }
  virt::VirtualMachine vm;
};

TEST_F(ErrorLineTest, ShowsCodeAndLocationAfterALineEnd) {
  const int status = run_on(vm, [] {
    rt::print_text("before");
    // The location is set by hand here, as no statement marker runs in this body. Left at zero it
    // would be missing from the line.
    rt::program_location = 292;
    rt::raise_run_error(63);
  });
  EXPECT_EQ(status, 63);
  EXPECT_EQ(vm.screen_text(), "before\nError 63 at pgm-ctr: 292");
}

TEST_F(ErrorLineTest, LeavesOutTheLocationWhenItIsZero) {
  EXPECT_EQ(run_on(vm, [] { rt::raise_run_error(5); }), 5);
  // The line end comes first even at the start of a line.
  EXPECT_EQ(vm.screen_text(), "\nError 5");
}

TEST_F(ErrorLineTest, CodeZeroIsTakenAsFive) {
  // Status 0 is that of a normal end, so an error must not keep the code 0. The 5 appears both as
  // exit status and in the line.
  EXPECT_EQ(run_on(vm, [] { rt::raise_run_error(0); }), 5);
  EXPECT_EQ(vm.row_text(2).substr(0, 8), "Error 5 ");
}

TEST_F(ErrorLineTest, LocationComesFromTheStatementMarker) {
  int marked_line = 0;
  run_on(vm, [&] {
    // This assignment must stay directly above the marked statement, since the expected location
    // is the number of the next source line.
    marked_line = __LINE__ + 1;
    STEP rt::set_cursor(26, 1);
  });
  // "Error 5 at pgm-ctr: " has 20 characters, and the number is padded with blanks to 10 more. The
  // comparison therefore also shows that nothing follows the number.
  EXPECT_EQ(vm.row_text(2).substr(0, 30), "Error 5 at pgm-ctr: " + std::to_string(marked_line) + std::string(10 - std::to_string(marked_line).size(), ' '));
}

TEST_F(ErrorLineTest, IsWrittenInLightGreyAndWrapsAtTheRightEdge) {
  run_on(vm, [] {
    rt::console().text_attribute = 0x1F;
    rt::set_cursor(24, 1);
    rt::print_text(std::string(70, '.'));
    rt::program_location = 123456;
    rt::raise_run_error(63);
  });
  // "Error 63 at pgm-ctr: 123456" starts on the bottom row after a scroll.
  EXPECT_EQ(vm.row_text(25).substr(0, 27), "Error 63 at pgm-ctr: 123456");
  // The cell is on the bottom row, counted from 0. The error line has attribute 0x07 although the
  // program had set 0x1F.
  EXPECT_EQ(vm.video().cell(24, 0).attribute, 0x07);
}

TEST_F(ErrorLineTest, DeferredErrorIsReportedInsteadOfTheRaisedOne) {
  // An overflow, then a stand-in failing call at a negative position.
  const int status = run_on(vm, [] {
    rt::float80 huge = 1e4000L;
    rt::round_int32(huge);  // leaves the deferred error 6
    // The deferred 6 takes the place of 63 in the exit status as well as in the line. No location
    // is shown, because none was set.
    rt::raise_run_error(63);
  });
  EXPECT_EQ(status, 6);
  EXPECT_EQ(vm.screen_text(), "\nError 6");
}

TEST_F(ErrorLineTest, DeferredErrorWaitsThroughFileWritesAndStopsAtTheNextPrintedNumber) {
  bool went_on = false;
  const int status = run_on(vm, [&] {
    rt::open_file("O", 2, "BIGPRIME.DAT", 1);
    rt::divide(1, 0);  // leaves the deferred error 11
    // Writing to a file channel does not look at the deferred error, so this line and the next
    // complete and their bytes reach the file.
    rt::write_number(2, 1000000007);
    rt::write_line_end(2);
    went_on = true;
    // The deferred error is checked before the number is shown: the screen holds the error line
    // and no 5.
    rt::print_number(5, rt::DigitBudget::long_integer);
  });
  EXPECT_TRUE(went_on);
  EXPECT_EQ(status, 11);
  EXPECT_EQ(vm.dos().file_contents("BIGPRIME.DAT"), " 1000000007 \r\n");
  EXPECT_EQ(vm.screen_text(), "\nError 11");
}

TEST_F(ErrorLineTest, GraphicsScreenGivesWayToTheStartModeBeforeTheLine) {
  run_on(vm, [] {
    rt::print_text("text before");
    // The text printed before is lost with the change of mode, so the error line stands alone on
    // the restored text screen.
    rt::machine().video().set_mode(pc::mode_ega_640x350);
    rt::raise_run_error(5);
  });
  EXPECT_EQ(vm.video().mode(), pc::mode_text_80x25);
  EXPECT_EQ(vm.screen_text(), "\nError 5");
}

TEST(Numbers, ConversionsRoundToEvenAndDeferOverflow) {
  virt::VirtualMachine vm;
  std::vector<int32_t> rounded;
  uint8_t deferred = 0;
  run_on(vm, [&] {
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and 0.5 gives 0. The two ends of
    // the int32 range still fit and defer nothing.
    for (rt::float80 v : {2.5L, 3.5L, -2.5L, 0.5L, 1.5L, 2147483647.0L, -2147483648.0L}) rounded.push_back(rt::round_int32(v));
    EXPECT_EQ(rt::deferred_error(), 0);
    // 2147483648 is one above the largest int32. The call still returns, with the lowest int32 as
    // its result, and leaves error 6 behind.
    rounded.push_back(rt::round_int32(2147483648.0L));
    deferred = rt::deferred_error();
    rt::clear_deferred_error();
  });
  // The lowest int32 is written as a subtraction because 2147483648 does not fit in an int, so its
  // negative would be a wider type than the list takes.
  EXPECT_EQ(rounded, (std::vector<int32_t>{2, 4, -2, 0, 2, 2147483647, -2147483647 - 1, -2147483647 - 1}));
  EXPECT_EQ(deferred, 6);
}

// The deferred code left by one operation, run on its own.
uint8_t deferred_by(const std::function<void()>& operation) {
  // A fresh machine and program for each operation keep a code left by one case from reaching the
  // next.
  virt::VirtualMachine vm;
  uint8_t deferred = 0;
  run_on(vm, [&] {
    operation();
    // The code is copied out before it is cleared and while the program still runs, as the
    // deferred error belongs to the running program.
    deferred = rt::deferred_error();
    rt::clear_deferred_error();
  });
  return deferred;
}

TEST(Numbers, AStoreThatDoesNotFitDefersSixForItsWidthUpTo32BitsAndFiveFor64) {
  constexpr rt::float80 nan = std::numeric_limits<rt::float80>::quiet_NaN();
  struct Case {
    const char* store;
    std::function<void()> operation;
    uint8_t expected;
  };
  // The value is rounded first and then tested against the width. 32767.4 becomes 32767 and fits;
  // 32767.5 is a tie that goes to the even 32768 and does not. In the same way -2147483648.5 goes
  // back to -2147483648 and fits. The extended format holds 2^63 - 1 exactly, so the int64 limit
  // can be tested to the unit.
  const std::vector<Case> cases = {
      {"int16 32767.4", [] { rt::round_int16(32767.4L); }, 0},
      {"int16 32767.5", [] { rt::round_int16(32767.5L); }, 6},
      {"int16 NaN", [] { rt::round_int16(nan); }, 6},
      {"int32 -2147483648.5", [] { rt::round_int32(-2147483648.5L); }, 0},
      {"int32 -2147483649", [] { rt::round_int32(-2147483649.0L); }, 6},
      {"int64 2^63 - 1", [] { rt::round_int64(9223372036854775807.0L); }, 0},
      {"int64 2^63", [] { rt::round_int64(9223372036854775808.0L); }, 5},
      {"int64 -1e30", [] { rt::round_int64(-1e30L); }, 5},
      {"int64 NaN", [] { rt::round_int64(nan); }, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(deferred_by(c.operation), c.expected) << c.store;
}

// Every exception a division can raise, in the build the tests were made
// with: the optimiser must not move the division away from the flag test.
TEST(Numbers, EachDivisionExceptionDefersItsCode) {
  constexpr rt::float80 inf = std::numeric_limits<rt::float80>::infinity();
  struct Case {
    const char* division;
    rt::float80 x, y;
    uint8_t expected;
  };
  // 1e4000 / 1e-4000 would be 1e8000, beyond the extended range of about 1.19e4932, and defers 6.
  // A zero divisor and an invalid operation share code 11. The quotient 1e-8000 is too small to
  // hold, but this leaves no error.
  const std::vector<Case> cases = {
      {"1 / 3", 1, 3, 0},
      {"1e4000 / 1e-4000 (overflow)", 1e4000L, 1e-4000L, 6},
      {"-1e4000 / 1e-4000 (overflow)", -1e4000L, 1e-4000L, 6},
      {"inf / inf (invalid)", inf, inf, 11},
      {"1 / 0", 1, 0, 11},
      {"0 / 0", 0, 0, 11},
      {"1e-4000 / 1e4000 (underflow, masked)", 1e-4000L, 1e4000L, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(deferred_by([&] { rt::divide(c.x, c.y); }), c.expected) << c.division;
}

TEST(Numbers, DivisionByZeroDefersElevenAndCheckedProductRaisesSix) {
  virt::VirtualMachine vm;
  uint8_t after_division = 0;
  const int status = run_on(vm, [&] {
    rt::divide(0, 0);
    after_division = rt::deferred_error();
    // Without this the product below would be reported as 11, because a deferred error replaces
    // the one that is raised.
    rt::clear_deferred_error();
    // 4 x 536870912 is 2^31, one more than an int32 holds. Unlike the division, this operation
    // stops the program at once.
    rt::multiply_checked(4, 536870912);
  });
  EXPECT_EQ(after_division, 11);
  EXPECT_EQ(status, 6);
}

TEST(ProgramEnd, ExitStatusesForEachWayOut) {
  virt::VirtualMachine normal, error, returned;
  EXPECT_EQ(run_on(normal, [] { rt::end_program(); }), 0);
  // A body that simply returns ends like one that calls end_program.
  EXPECT_EQ(run_on(returned, [] {}), 0);
  EXPECT_EQ(run_on(error, [] { rt::raise_run_error(241); }), 241);
}

TEST(ProgramEnd, RunsTheEndStepsInTheirFixedOrderOnce) {
  // Being static, the list can be reached by end steps that capture nothing and still exists when
  // they run, after the body is left. It must be emptied first, since it keeps its contents if the
  // test is repeated.
  static std::vector<std::string> ran;
  ran.clear();
  virt::VirtualMachine vm;
  run_on(vm, [] {
    // The steps are registered as files, tones, timer but run as tones, timer, files: the order
    // comes from the EndStep value, not from the order of registration. They run after an error
    // too.
    rt::register_end_step(rt::EndStep::file_channels, [] { ran.push_back("files"); });
    rt::register_end_step(rt::EndStep::tone_player, [] { ran.push_back("tones"); });
    rt::register_end_step(rt::EndStep::timer_hook, [] { ran.push_back("timer"); });
    rt::raise_run_error(5);
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"tones", "timer", "files"}));
}

TEST(ProgramEnd, AFailingEndStepIsNotReportedAndTheOthersStillRun) {
  static std::vector<std::string> ran;
  ran.clear();
  virt::VirtualMachine vm;
  home_cursor(vm);
  const int status = run_on(vm, [] {
    rt::print_text("done");
    // The timer step comes before the file step, so its failure happens while another step is
    // still waiting. The body had already ended normally, so the status stays 0 and no error line
    // is written.
    rt::register_end_step(rt::EndStep::timer_hook, [] { rt::raise_run_error(61); });
    rt::register_end_step(rt::EndStep::file_channels, [] { ran.push_back("files"); });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ran, (std::vector<std::string>{"files"}));
  EXPECT_EQ(vm.screen_text(), "done");
}

TEST(ProgramEnd, AFatalErrorOnTheGraphicsScreenKeepsTheStartCursor) {
  virt::VirtualMachine vm;
  vm.video().set_cursor_shape({0, 13});
  // The program is started with a hidden cursor, and the end must leave it hidden even though the
  // error line was written in a newly set text mode.
  vm.video().set_cursor_visible(false);
  run_on(vm, [] {
    rt::machine().video().set_mode(pc::mode_ega_640x350);
    rt::raise_run_error(5);
  });
  EXPECT_EQ(vm.video().mode(), pc::mode_text_80x25);
  EXPECT_EQ(vm.video().cursor_shape(), (pc::CursorShape{0, 13}));
  EXPECT_FALSE(vm.video().cursor_visible());
}

TEST(StartSequence, TheFloatingPointUnitStartsRoundingToNearest) {
  virt::VirtualMachine first, second;
  // The rounding mode belongs to the thread, not to the virtual machine, so it would carry over
  // into the second program if the start did not set it again.
  run_on(first, [] { std::fesetround(FE_DOWNWARD); });
  int rounding = -1;
  rt::int32 rounded = 0;
  run_on(second, [&] {
    rounding = std::fegetround();
    rounded = rt::round_int32(2.5L);
  });
  EXPECT_EQ(rounding, FE_TONEAREST);
  EXPECT_EQ(rounded, 2);
}

TEST(ProgramEnd, RestoresTheStartModeAndCursorShape) {
  virt::VirtualMachine vm;
  vm.video().set_cursor_shape({0, 13});
  run_on(vm, [] {
    rt::machine().video().set_mode(pc::mode_ega_640x350);
    // The shape is changed as well as the mode, so the end has to put back both.
    rt::machine().video().set_cursor_shape({6, 7});
  });
  EXPECT_EQ(vm.video().mode(), pc::mode_text_80x25);
  EXPECT_EQ(vm.video().cursor_shape(), (pc::CursorShape{0, 13}));
  // A program starts with the cursor off and this one never turns it on, so it is the end that
  // makes it visible again.
  EXPECT_TRUE(vm.video().cursor_visible());
}

TEST(ProgramEnd, OutOfMemoryIsRunTimeErrorSeven) {
  virt::VirtualMachine vm;
  // An exception that leaves the body is caught by the program run and turned into an exit status,
  // so it does not reach the test.
  EXPECT_EQ(run_on(vm, [] { throw std::bad_alloc(); }), 7);
}

TEST(StartChecks, FailWithTheirMessageBeforeTheFirstStep) {
  struct Case {
    pc::DosVersion version;
    uint32_t memory_bytes;
    std::string message;
  };
  // The last case fails both checks, with DOS 1.0 and only 1024 bytes, and gets the version
  // message: the version is tested before the memory.
  for (const Case& c : {Case{{1, 25}, 600 * 1024, "No DOS 2.0+"}, Case{{6, 22}, 1024, "Program too big"},
                        Case{{1, 0}, 1024, "No DOS 2.0+"}}) {
    virt::VirtualMachine vm;
    vm.dos().set_version(c.version);
    vm.dos().set_memory_bytes(c.memory_bytes);
    bool body_ran = false;
    EXPECT_EQ(run_on(vm, [&] { body_ran = true; }), rt::exit_start_check_failed);
    EXPECT_FALSE(body_ran);
    // The message goes out through DOS and not through the console, which is why the screen stays
    // empty.
    EXPECT_EQ(vm.dos().printed(), c.message);
    EXPECT_EQ(vm.screen_text(), "");
  }
}

TEST(StartSequence, ProgramsStartCleanAndWithTheCursorOff) {
  virt::VirtualMachine first, second;
  run_on(first, [] {
    // Both values live in the run-time library and not in the machine, so a new machine alone does
    // not reset them; the start of the next program has to.
    rt::defer_error(6);
    rt::break_request.store(true);
  });
  // The starting values are the opposite of the expected ones, so the checks also fail if the
  // second body never runs.
  bool cursor_visible = true;
  uint8_t deferred = 1;
  run_on(second, [&] {
    cursor_visible = rt::machine().video().cursor_visible();
    deferred = rt::deferred_error();
  });
  EXPECT_FALSE(cursor_visible);
  EXPECT_EQ(deferred, 0);
}

TEST(StartSequence, EnvironmentForcesTheHardwareAnswers) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    pc::Adapter adapter;
    bool coprocessor, enhanced_keyboard, snow_check;
  };
  // The first row has no variables and shows what the machine reports by itself. "no" for VGA
  // steps down to EGA, and VGA wins when HERC is set as well. Upper or lower case and the length
  // of the word do not matter, and "maybe" changes nothing.
  const std::vector<Case> cases = {
      {{}, pc::Adapter::vga, true, true, false},
      {{{"VGA", "no"}}, pc::Adapter::ega, true, true, false},
      {{{"HERC", "Yes"}}, pc::Adapter::hercules, true, true, false},
      {{{"VGA", "true"}, {"HERC", "y"}}, pc::Adapter::vga, true, true, false},
      {{{"87", "F"}, {"101KEY", "n"}, {"CGASNOWCHK", "t"}}, pc::Adapter::vga, false, false, true},
      {{{"87", "maybe"}, {"VGA", ""}}, pc::Adapter::vga, true, true, false},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    for (const auto& [name, value] : c.environment) vm.set_environment(name, value);
    rt::Hardware seen;
    // The answers are copied while the program runs, after its start has read the environment.
    run_on(vm, [&] { seen = rt::hardware(); });
    EXPECT_EQ(seen.adapter, c.adapter);
    EXPECT_EQ(seen.coprocessor, c.coprocessor);
    EXPECT_EQ(seen.enhanced_keyboard, c.enhanced_keyboard);
    EXPECT_EQ(seen.cga_snow_check, c.snow_check);
  }
}

TEST(BreakRequest, EndsAtTheNextItemWithoutAMessage) {
  virt::VirtualMachine vm;
  home_cursor(vm);
  const int status = run_on(vm, [] {
    rt::print_text("one");
    // The key arrives between two items. It only records a request, and the program goes on until
    // something looks at it.
    rt::machine().keyboard().deliver(pc::KeyEvent{pc::scan::scroll_lock, 0, pc::shift::ctrl});
    rt::end_line();  // a line end does not look at the request
    // The request is looked at before any character is stored, so "two" never appears and the
    // program ends with status 0.
    rt::print_text("two");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(vm.screen_text(), "one");
  // The break key is used up by the request and leaves nothing in the keyboard buffer.
  EXPECT_FALSE(vm.keyboard().key_available());
}

TEST(BreakRequest, NeedsCtrlAloneOfShiftCtrlAndAlt) {
  // Ctrl+Alt+Scroll Lock goes on to the BIOS, which keeps no key for a lock.
  virt::VirtualMachine vm;
  bool buffered = true;
  run_on(vm, [&] {
    // With Alt held as well this is not a break, so the print that follows goes through.
    rt::machine().keyboard().deliver(pc::KeyEvent{pc::scan::scroll_lock, 0, pc::shift::ctrl | pc::shift::alt});
    rt::print_text("still here");
    buffered = rt::machine().keyboard().key_available();
  });
  EXPECT_FALSE(buffered);
  EXPECT_EQ(vm.row_text(1).substr(0, 10), "still here");
}

}  // namespace
