// The number formats: fields of a picture mask, whole masked lines of the
// three programs, the mask position, the plain rendering, and the run-time
// errors they raise. Expected texts are written out with every blank.
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "tests/support/program_fixture.h"

namespace {

using rt::DigitBudget;
using rt::float80;

// The text of one value formatted under a fresh `mask`.
std::string masked(std::string_view mask, float80 value) {
  // Setting the mask puts the position back at its start, so each call gets the mask's leading
  // text and first field whatever mask an earlier case left behind.
  rt::set_mask(mask);
  return rt::format_masked(value);
}

// The text of a masked line: set_mask, then format_masked of each value.
std::string masked_line(std::string_view mask, std::initializer_list<float80> values) {
  // Set once, outside the loop: format_masked remembers its position between calls, and setting
  // the mask again per value would render the first field every time.
  rt::set_mask(mask);
  std::string line;
  // Each call returns the text from the current position through the literal text before the next
  // field, so plain concatenation rebuilds the line.
  for (float80 value : values) line += rt::format_masked(value);
  return line;
}

// The views point at string literals, which outlive the table; a view of a temporary string would
// dangle by the time the row is checked.
struct FieldCase {
  std::string_view mask;
  float80 value;
  std::string_view expected;
};

// Each row sets its own mask, so rows can be added or reordered freely, and a failed row does not
// stop the later ones.
void expect_fields(const std::vector<FieldCase>& cases) {
  for (const FieldCase& c : cases)
    EXPECT_EQ(masked(c.mask, c.value), c.expected) << "mask \"" << c.mask << "\", value " << c.value;
}

// A '-' uses up an integer position, so -12 fills three of four. When digits and sign do not fit,
// '%' goes in front and nothing is cut: 12345 in "####" gives six characters.
TEST(FormatMaskedField, RendersTheReferenceExamples) {
  expect_fields({
      {"####", 123, " 123"},
      {"####", -12, " -12"},
      {"####", 12345, "%12345"},
      {"##", -123, "%-123"},
      {"###", 2.5L, "  3"},
      {"###", 0.4L, "  0"},
      {"###", -0.4L, " -0"},
      {"###.###", 12.3456L, " 12.346"},
      {"###.###", 0.0005L, "  0.001"},
      {"###.###", -1.5L, " -1.500"},
      {"###.###", 999.9996L, "%1000.000"},
      {"#.###", -0.5L, "-.500"},
  });
}

// The fit is judged after rounding. 9.9996 to three places becomes 10.000, which needs two integer
// positions: "##.###" holds it, while "#.###" takes the marker. Judging 9.9996 itself would miss
// that.
TEST(FormatMaskedField, RoundsHalfUpAndCarriesIntoANewIntegerDigit) {
  expect_fields({
      {"##.###", 9.9996L, "10.000"},
      {"#.###", 9.9996L, "%10.000"},
      {"###", 999.5L, "%1000"},
      {"###", 3.5L, "  4"},       // half up, not to even
      {"#.#", 0.25L, "0.3"},
      {"#.#", 0.35L, "0.4"},      // 0.34999... converts to 18 digits 35 first
      {"###.##", 0.005L, "  0.01"},
      {"###.##", 0.004999L, "  0.00"},
      {"###", 0.5L, "  1"},
      {"###", 0.49999L, "  0"},
  });
}

// The sign comes from the value as passed: -0.04 rounds to 0.0 at one place yet keeps its '-'. In
// "#", -0.4 rounds to zero, the '-' fills the single position and the zero is dropped, leaving the
// sign alone.
TEST(FormatMaskedField, NegativeIsDecidedBeforeRounding) {
  expect_fields({
      {"###.#", -0.04L, " -0.0"},
      {"#.###", -0.0001L, "-.000"},  // the '-' takes the only integer position
      {"###", -0.0L, "  0"},        // -0 is not below zero
      {"#", -0.4L, "-"},
      {"#", -5, "%-5"},            // one integer position and no point
      {".##", -0.25L, "%-.25"},     // no integer position at all
  });
}

// The zero before the point is optional, so 0.25 in ".##" is no overflow. The last row rounds on
// its seventh decimal: 0.0000125 to six places is 0.000013.
TEST(FormatMaskedField, ZeroIntegerPartShowsOneZeroWhenThereIsRoom) {
  expect_fields({
      {"###", 0, "  0"},
      {"###.##", 0, "  0.00"},
      {"#.##", 0.07L, "0.07"},
      {".##", 0.25L, ".25"},  // a field may start with the point
      {"##.", 5, " 5."},      // and end with it
      {"#.###", 1e-30L, "0.000"},
      {"#.####", 0.0015L, "0.0015"},
      {"##.######", 0.0000125L, " 0.000013"},
  });
}

// The sign decides the width here: -32768 needs six positions, 32767 only five.
TEST(FormatMaskedField, Int16Boundaries) {
  expect_fields({
      {"#####", 32767, "32767"},
      {"######", -32768, "-32768"},
      {"#####", -32768, "%-32768"},
      {"####", 32767, "%32767"},
  });
}

// Whole numbers below 2^64 must not pass through the 18-digit conversion: it would turn
// 4611686014132420609 into 4611686014132420610. The last row shows the change at 2^64, where the
// final two digits become zeros.
TEST(FormatMaskedField, WideValuesGetTheMarkerAndAllTheirDigits) {
  expect_fields({
      {"#########", 1e9L, "%1000000000"},
      {"###", 1e30L, "%1000000000000000000000000000000"},
      // Integers beyond 18 digits (squares of int32 values) keep every digit.
      {"#######################", 4611686014132420609.0L, "    4611686014132420609"},
      {"#######################", 1000000007.0L * 1000000007.0L, "    1000000014000000049"},
      {"#################", 4611686014132420609.0L, "%4611686014132420609"},
      {"####################", 18446744073709551615.0L, "18446744073709551615"},
      {"###.##", 42, " 42.00"},  // whole numbers fill the fraction with zeros
      {".##", 7, "%7.00"},
      {"#######################", -4611686014132420609.0L, "   -4611686014132420609"},
      // From 2^64 on, the 18 digits of the conversion and zeros.
      {"####################", 18446744073709551616.0L, "18446744073709551600"},
  });
}

// One third has no exact binary form, so digits past the eighteenth would only show the error of
// the stored value. The field is filled up with zeros instead.
TEST(FormatMaskedField, FractionPositionsPastTheEighteenthDigitAreZeros) {
  expect_fields({
      {"#.######################", 0.1L, "0.1000000000000000000000"},
      {"#.####################", 1.0L / 3, "0.33333333333333333300"},
  });
}

// Here '%' appears even when the text fits, as in the seven-wide field, where it is right-aligned
// with blanks. A field that is too narrow grows, as it does for digits.
TEST(FormatMaskedField, InfiniteAndNanTakeTheOverflowFormInTheField) {
  const float80 infinity = std::numeric_limits<float80>::infinity();
  expect_fields({
      {"###.###", infinity, "   %INF"},
      {"###.###", -infinity, "  %-INF"},
      {"###.###", std::numeric_limits<float80>::quiet_NaN(), "   %NAN"},
      {"####", infinity, "%INF"},
      {"##", infinity, "%INF"},
      {"##", -infinity, "%-INF"},
  });
}

// In "\xFBPr" the hex escape stops at 'P', which is no hex digit, so the string holds one byte FB
// followed by "Pr". That byte passes through as literal text.
TEST(FormatMaskedLine, ProgramMasksGiveTheirSampleLines) {
  EXPECT_EQ(masked_line("Up to ##########            Max dist = #### at ##########", {123456, 154, 1234567}),
            "Up to     123456            Max dist =  154 at    1234567");
  EXPECT_EQ(masked_line("\xFBPr / MaxDist = ###.###  Pr/N(Pr) = ###.###", {12.3456L, 0.5L}),
            "\xFBPr / MaxDist =  12.346  Pr/N(Pr) =   0.500");
  EXPECT_EQ(masked_line("Highest stored prime = ############  No. #########", {48611, 5000}),
            "Highest stored prime =        48611  No.      5000");
  EXPECT_EQ(masked_line("#############th Prime = ##############", {1000, 7927}),
            "         1000th Prime =           7927");
  EXPECT_EQ(masked_line("Maximum number tested  #######################", {48611.0L * 48611.0L}),
            "Maximum number tested               2363029321");
  EXPECT_EQ(masked_line("Highest stored prime  = ###########  No. #######", {48611, 5000}),
            "Highest stored prime  =       48611  No.    5000");
  // The square of 2147483647 has nineteen digits, more than this field holds, so the marker is the
  // expected text.
  EXPECT_EQ(masked_line("Maximum valid prime   = #################", {2147483647.0L * 2147483647.0L}),
            "Maximum valid prime   = %4611686014132420609");
}

TEST(FormatMaskedLine, FirstStatusReportOfTheGapScan) {
  EXPECT_EQ(masked_line("Up to ##########            Max dist = #### at ##########", {3, 4, 3}),
            "Up to          3            Max dist =    4 at          3");
  // The first value is 1.7320508 / 4 = 0.4330127, shown as 0.433. The L suffixes keep the
  // arithmetic in long double.
  EXPECT_EQ(masked_line("\xFBPr / MaxDist = ###.###  Pr/N(Pr) = ###.###", {std::sqrt(3.0L) / 2 / 2, 3.0L / 2}),
            "\xFBPr / MaxDist =   0.433  Pr/N(Pr) =   1.500");
}

// Later text is shifted, never overwritten: "%12345" is six characters in a field of four, so "
// at" starts two columns further right.
TEST(FormatMaskedLine, OverflowMovesTheRestOfTheLineRight) {
  EXPECT_EQ(masked_line("Up to ##########            Max dist = #### at ##########", {123456, 12345, 1234567}),
            "Up to     123456            Max dist = %12345 at    1234567");
  EXPECT_EQ(masked_line("Highest stored prime = ############  No. #########", {48611, 1e9L}),
            "Highest stored prime =        48611  No. %1000000000");
}

// The first call already returns "  No. ", the literal text up to the next field. Only the unused
// field itself is absent.
TEST(FormatMaskedLine, FewerValuesThanFieldsEndAfterTheTextOfTheLastUsedField) {
  EXPECT_EQ(masked_line("Highest stored prime = ############  No. #########", {48611}),
            "Highest stored prime =        48611  No. ");
}

// The ';' after the only field belongs to the same call; the position then wraps, and the next
// call begins with "N = " again.
TEST(FormatMaskPosition, OneFieldMaskStartsAgainWithItsLeadingText) {
  rt::set_mask("N = ###;");
  EXPECT_EQ(rt::format_masked(1), "N =   1;");
  EXPECT_EQ(rt::format_masked(2), "N =   2;");
}

// The second call returns just "2", because the first has already given out " B ". Wrapping waits
// for the third call to show the leading "A " again.
TEST(FormatMaskPosition, PassingTheLastFieldReturnsToTheStart) {
  rt::set_mask("A # B #");
  EXPECT_EQ(rt::format_masked(1), "A 1 B ");
  EXPECT_EQ(rt::format_masked(2), "2");
  EXPECT_EQ(rt::format_masked(3), "A 3 B ");
}

// After the first call the position stands before the second field. Were it kept, the new mask
// would not start with its "X ".
TEST(FormatMaskPosition, SetMaskDiscardsTheOldMaskAndPosition) {
  rt::set_mask("A # B #");
  EXPECT_EQ(rt::format_masked(1), "A 1 B ");
  rt::set_mask("X #");
  EXPECT_EQ(rt::format_masked(2), "X 2");
}

// The mask splits into "#.#" and ".#". The second field has no integer position, so 2 overflows to
// "%2.0".
TEST(FormatMaskPosition, SecondPointEndsTheFieldAndStartsTheNext) {
  rt::set_mask("#.#.#");
  EXPECT_EQ(rt::format_masked(1.25L), "1.3");
  EXPECT_EQ(rt::format_masked(2), "%2.0");
}

TEST(FormatMaskPosition, OtherCharactersAreLiteralText) {
  // A point with no '#' after it, and characters that other picture
  // formatters reserve for field kinds of their own.
  EXPECT_EQ(masked_line("No. ##. .x", {12}), "No. 12. .x");
  // The comma is no digit grouping: it ends the first field, so two values are used, one on each
  // side of it.
  EXPECT_EQ(masked_line("+$#,#*-_!&^\\", {1, 2}), "+$1,2*-_!&^\\");
}

struct PlainCase {
  DigitBudget budget;
  float80 value;
  std::string_view expected;
};

void expect_plain(const std::vector<PlainCase>& cases) {
  for (const PlainCase& c : cases)
    EXPECT_EQ(rt::plain_rendering(c.value, c.budget), c.expected)
        << "budget " << static_cast<int>(c.budget) << ", value " << c.value;
}

// As the cases below show, the short budget allows 7 digits and the long one 15.
constexpr DigitBudget short_budget = DigitBudget::short_integer;
constexpr DigitBudget long_budget = DigitBudget::long_integer;

// The frame is a blank or '-' in front and a blank behind, with no zero before the point.
// 0.000001234 needs nine fraction digits: they fit 15, but with 7 the exponent form is used.
TEST(FormatPlainRendering, RendersTheReferenceExamples) {
  expect_plain({
      {long_budget, 154, " 154 "},
      {long_budget, -7, "-7 "},
      {long_budget, 0, " 0 "},
      {long_budget, 0.25L, " .25 "},
      {long_budget, -0.5L, "-.5 "},
      {long_budget, 0.000001234L, " .000001234 "},
      {short_budget, 0.000001234L, " 1.234E-6 "},
      {long_budget, 123456789012345.0L, " 123456789012345 "},
      {long_budget, 1e15L, " 1E+15 "},
      {long_budget, 123456789012345678.0L, " 1.23456789012346E+17 "},
      {short_budget, 32767, " 32767 "},
      {short_budget, -32768, "-32768 "},
  });
}

// The form is chosen after rounding to the budget. 9999999.5 rounds to 10000000, eight digits
// against a budget of 7, so it prints as 1E+7; 9999994 stays whole.
TEST(FormatPlainRendering, RoundingCarryCanSwitchToTheExponentForm) {
  expect_plain({
      {long_budget, 999999999999999.5L, " 1E+15 "},
      {long_budget, 999999999999999.0L, " 999999999999999 "},
      {short_budget, 9999999.5L, " 1E+7 "},
      {short_budget, 9999994.0L, " 9999994 "},
      {short_budget, 99999995.0L, " 1E+8 "},
      {short_budget, 1234567.5L, " 1234568 "},
      {short_budget, 12345678.0L, " 1.234568E+7 "},
  });
}

// Zeros just after the point count too, though they are not significant digits: 0.00000001 has one
// significant digit but needs eight places, so the short budget moves it to the exponent form.
TEST(FormatPlainRendering, FractionDigitsCountAgainstTheBudget) {
  expect_plain({
      {short_budget, 12.3456L, " 12.3456 "},
      {short_budget, 0.0000001L, " .0000001 "},  // seven fraction digits fit 7
      {short_budget, 0.00000001L, " 1E-8 "},
      {short_budget, -0.000001234L, "-1.234E-6 "},
      {long_budget, 1.0L / 3, " .333333333333333 "},
      {long_budget, 2.0L / 3, " .666666666666667 "},
  });
}

// -1e-4000 lies far below the range of a double, so a detour through double would lose it as zero.
TEST(FormatPlainRendering, SignsZerosAndWideValues) {
  expect_plain({
      {long_budget, -0.0L, " 0 "},
      {short_budget, -1, "-1 "},
      {long_budget, 1000000007, " 1000000007 "},
      {long_budget, -2147483648.0L, "-2147483648 "},
      {long_budget, 4611686014132420609.0L, " 4.61168601413242E+18 "},
      {long_budget, 1e100L, " 1E+100 "},
      {long_budget, -1e-4000L, "-1E-4000 "},
  });
}

// Error cases run on the virtual machine: a raised run-time error ends the
// program, whose exit status is the error code.
TEST(FormatIntegerRendering, KeepsThePlainFrameWithEveryDigit) {
  // The values are 64-bit integers, not float80, and no digit budget applies: 1000000000000001 has
  // sixteen digits, which the plain rendering would round to 1E+15. The smallest int64 matters
  // because its magnitude does not fit in the same type.
  struct Case {
    rt::int64 value;
    std::string_view expected;
  };
  const Case cases[] = {
      {0, " 0 "},
      {3, " 3 "},
      {-32768, "-32768 "},
      {999999999999999, " 999999999999999 "},
      {1000000000000001, " 1000000000000001 "},
      {4611686014132420609, " 4611686014132420609 "},
      {std::numeric_limits<rt::int64>::max(), " 9223372036854775807 "},
      {std::numeric_limits<rt::int64>::min(), "-9223372036854775808 "},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::integer_rendering(c.value), c.expected) << c.value;
  // Below 10^15 the bytes are those of the plain rendering.
  for (const rt::int64 value : {rt::int64{1}, rt::int64{2147483647}, rt::int64{999999999999999}, rt::int64{-7}})
    EXPECT_EQ(rt::integer_rendering(value), rt::plain_rendering(static_cast<float80>(value), long_budget)) << value;
}

// Rendering must not raise the stored error; printing must. The order inside the run separates the
// two: the rendered text survives in the outer string, and the run then ends with the overflow
// status.
TEST(FormatIntegerRendering, LeavesADeferredErrorForThePrintedNumber) {
  virt::VirtualMachine vm;
  std::string rendered;
  EXPECT_EQ(test_support::run_on(vm,
                                 [&] {
                                   rt::defer_error(rt::error_code::overflow);
                                   rendered = rt::integer_rendering(1);
                                   rt::print_integer(1);
                                 }),
            rt::error_code::overflow);
  EXPECT_EQ(rendered, " 1 ");
  // Blank columns show that the error came before any digit reached the screen.
  EXPECT_EQ(vm.row_text(1).substr(0, 3), "   ");
}

TEST(FormatErrors, MaskWithoutAFieldIsIllegalFunctionCall) {
  for (std::string_view mask : {"", "No. ", "..", "text."}) {
    // Each mask gets a fresh machine, since the raised error ends the run it occurs in.
    virt::VirtualMachine vm;
    EXPECT_EQ(test_support::run_on(vm, [mask] { masked(mask, 1); }), rt::error_code::illegal_function_call)
        << "mask \"" << mask << "\"";
  }
}

// Other tests in the same process set masks, so this also requires that a new run does not inherit
// one.
TEST(FormatErrors, NoMaskAtProgramStart) {
  virt::VirtualMachine vm;
  EXPECT_EQ(test_support::run_on(vm, [] { rt::format_masked(1); }), rt::error_code::illegal_function_call);
}

// Unlike a masked field, which shows %INF or %NAN, the plain rendering has no text for these
// values and raises the error.
TEST(FormatErrors, PlainRenderingOfInfiniteOrNanIsOverflow) {
  for (float80 value : {std::numeric_limits<float80>::infinity(), -std::numeric_limits<float80>::infinity(),
                        std::numeric_limits<float80>::quiet_NaN()}) {
    virt::VirtualMachine vm;
    EXPECT_EQ(test_support::run_on(vm, [value] { rt::plain_rendering(value, long_budget); }),
              rt::error_code::overflow)
        << "value " << value;
  }
}

TEST(FormatErrors, PlainRenderingLeavesADeferredErrorStored) {
  virt::VirtualMachine vm;
  std::string rendered;
  test_support::run_on(vm, [&] {
    rt::defer_error(rt::error_code::division_by_zero);
    rendered = rt::plain_rendering(1, long_budget);
    // Checked inside the run, while the program whose error is stored is still going.
    EXPECT_EQ(rt::deferred_error(), rt::error_code::division_by_zero);
  });
  EXPECT_EQ(rendered, " 1 ");
}

// Infinity is the telling value: its overflow form is only text, so it must neither raise an error
// nor replace the stored division by zero with an overflow.
TEST(FormatErrors, MaskedFieldLeavesADeferredErrorStored) {
  virt::VirtualMachine vm;
  std::string field;
  test_support::run_on(vm, [&] {
    rt::defer_error(rt::error_code::division_by_zero);
    field = masked("###.###", std::numeric_limits<float80>::infinity());
    EXPECT_EQ(rt::deferred_error(), rt::error_code::division_by_zero);
  });
  EXPECT_EQ(field, "   %INF");
}

}  // namespace
