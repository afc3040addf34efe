// primegaps on the virtual machine: the histogram pixel for pixel against a
// model worked out here from the table, the status report (after the first
// record, every 18 ticks, the catch-up), the poll after each step of a
// record, Esc with and without the lock keys and during the final report,
// empty, unusual and damaged tables, reports made before any gap is known,
// and the end in text mode.
#include "primegaps/primegaps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/platform/keymap.h"
#include "runtime/platform/rom_font.h"
#include "runtime/traps.h"
#include "tests/support/prime_tables.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::prime_table_cells;
using test_support::table_bytes;

using Cells = std::vector<int32_t>;
using Screen = std::array<uint8_t, pc::graphics_width * pc::graphics_height>;

const pc::KeyEvent esc = pc::key_for_character(27);

// The video memory as the end steps found it.
std::optional<pc::Video> at_end;
void keep_screen(const pc::Machine& machine) { at_end = machine.video(); }

// Runs `action` at the first statement boundary where `ready` holds.
void when(virt::VirtualMachine& vm, std::function<bool(const virt::VirtualMachine&)> ready,
          virt::VirtualMachine::Action action) {
  vm.after_statements(vm.statements() + 1, [ready, action](virt::VirtualMachine& m) {
    if (ready(m))
      action(m);
    else
      when(m, ready, action);
  });
}

void advance_ticks(virt::VirtualMachine& vm, int ticks) {
  for (int i = 0; i < ticks; ++i) vm.advance_tick();
}

// The colour of a pixel on the kept screen.
uint8_t colour_at(int x, int y) { return at_end->pixel(x, y); }

bool histogram_shown(const virt::VirtualMachine& vm) { return vm.video().mode() == pc::mode_ega_640x350; }
// The first record of a table of 3, 5, ... is plotted: half-gap 2, count 1.
bool first_record_plotted(const virt::VirtualMachine& vm) {
  return histogram_shown(vm) && vm.video().pixel(13, 349) == 14;
}
// The final report has begun: its text stands at row 12, column 30.
bool final_report_begun(const virt::VirtualMachine& vm) {
  return histogram_shown(vm) && vm.video().cell(11, 29).character == 'M';
}

// The screen the program should leave after processing the first `records`
// prime records of `cells`: the white axis on the bottom row, a yellow point
// per counted gap, and over them every text cell written (attribute 15),
// glyph in white on colour 0. Worked out with the arithmetic as defined:
// extended precision, rounding to nearest with ties to even.
Screen expected_screen(const Cells& cells, size_t records, const pc::Video& text) {
  Screen screen{};
  for (int x = 0; x < pc::graphics_width; ++x) screen[349 * pc::graphics_width + x] = 15;
  std::vector<int32_t> counts(16001, 0);
  long double previous = 0;
  for (size_t k = 1; k <= records && k < cells.size(); ++k) {
    const long double half = std::nearbyintl((cells[k] - previous) / 2);
    previous = cells[k];
    if (half < 0 || half > 16000) continue;
    const int32_t count = ++counts[static_cast<size_t>(half)];
    const long double x = std::nearbyintl(half * static_cast<long double>(6.39f));
    const long double y = std::nearbyintl(349 - count * static_cast<long double>(0.00349f));
    if (x >= 0 && x <= 639 && y >= 0 && y <= 349) screen[static_cast<size_t>(y * pc::graphics_width + x)] = 14;
  }
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) {
      const pc::TextCell cell = text.cell(row, column);
      if (cell.attribute != 15) continue;
      for (int line = 0; line < 14; ++line)
        for (int bit = 0; bit < 8; ++bit)
          screen[(row * 14 + line) * pc::graphics_width + column * 8 + bit] =
              (pc::rom_font_8x14[cell.character][line] & (0x80 >> bit)) ? 15 : 0;
    }
  return screen;
}

// Compares the kept screen with `expected`, naming the first few pixels
// that differ.
void expect_screen(const Screen& expected) {
  int differences = 0;
  for (int y = 0; y < pc::graphics_height; ++y)
    for (int x = 0; x < pc::graphics_width; ++x) {
      const uint8_t want = expected[y * pc::graphics_width + x], got = colour_at(x, y);
      if (want != got && ++differences <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(got)
                                                           << " instead of " << int(want);
    }
  EXPECT_EQ(differences, 0);
}

// Row `row` (1-based) of a text layer, trailing blanks cut.
std::string text_of_row(const pc::Video& video, int row) {
  std::string text;
  for (int column = 0; column < pc::text_columns; ++column)
    text += static_cast<char>(video.cell(row - 1, column).character);
  return text.erase(text.find_last_not_of(' ') + 1);
}

class PrimegapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    at_end.reset();
    rt::set_ending_observer(keep_screen);
    test_support::home_cursor(vm);
  }
  void TearDown() override { rt::set_ending_observer(nullptr); }

  int run(const Cells& cells) { return run(table_bytes(cells)); }
  int run(const std::string& table) {
    vm.dos().add_file("PRIMES.DAT", table);
    return vm.run(primegaps_program);
  }

  // Row `row` (1-based) of the kept text layer, trailing blanks cut.
  std::string row_text(int row) const { return text_of_row(*at_end, row); }

  virt::VirtualMachine vm;
};

TEST_F(PrimegapsTest, DrawsTheHistogramOfTheWholeTableAndReportsTheLargestGap) {
  const Cells cells = prime_table_cells(5000);
  EXPECT_EQ(run(cells), 0);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end->mode(), pc::mode_ega_640x350);
  EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 72");
  EXPECT_EQ(row_text(1), "");
  expect_screen(expected_screen(cells, cells.size(), *at_end));
  // The colours the user sees: yellow points, a white axis and white text.
  EXPECT_EQ(at_end->palette(14), 62);
  EXPECT_EQ(at_end->palette(15), 63);
  // The end sets the start-up text mode again, which clears the screen.
  EXPECT_EQ(vm.video().mode(), pc::mode_text_80x25);
  EXPECT_EQ(vm.screen_text(), "");
}

TEST_F(PrimegapsTest, ReportAfterTheFirstRecord) {
  const Cells cells = prime_table_cells(10);
  when(vm, first_record_plotted, [](virt::VirtualMachine& m) { advance_ticks(m, 18); });
  EXPECT_EQ(run(cells), 0);
  EXPECT_EQ(row_text(1), "Up to          3            Max dist =    4 at          3");
  EXPECT_EQ(row_text(2), "\xFBPr / MaxDist =   0.433  Pr/N(Pr) =   1.500");
  EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 6");
  expect_screen(expected_screen(cells, cells.size(), *at_end));
}

// Counts the status reports by the 'U' each writes at row 1, column 1,
// which the count takes away again (in the text layer only), with the tick
// at which each was seen.
struct ReportWatch {
  std::vector<uint32_t> ticks;
  void watch(virt::VirtualMachine& vm) {
    when(
        vm, [](const virt::VirtualMachine& m) { return histogram_shown(m) && m.video().cell(0, 0).character == 'U'; },
        [this](virt::VirtualMachine& m) {
          ticks.push_back(m.clock().ticks());
          m.video().cell(0, 0).character = '?';
          watch(m);
        });
  }
};

TEST_F(PrimegapsTest, ReportsEveryEighteenTicks) {
  ReportWatch reports;
  reports.watch(vm);
  vm.tick_every(1);
  EXPECT_EQ(run(prime_table_cells(3000)), 0);
  ASSERT_GE(reports.ticks.size(), 10u);
  for (size_t i = 1; i < reports.ticks.size(); ++i) EXPECT_EQ(reports.ticks[i] - reports.ticks[i - 1], 18u) << i;
}

TEST_F(PrimegapsTest, AReportOutlastingItsIntervalRunsOnceMoreRightAfter) {
  ReportWatch reports;
  reports.watch(vm);
  when(vm, first_record_plotted, [](virt::VirtualMachine& m) {
    advance_ticks(m, 18);
    // While that report runs, the next 18 ticks pass.
    when(
        m, [](const virt::VirtualMachine& v) { return v.video().cell(0, 0).character == '?'; },
        [](virt::VirtualMachine& v) { advance_ticks(v, 18); });
  });
  EXPECT_EQ(run(prime_table_cells(50)), 0);
  EXPECT_EQ(reports.ticks, (std::vector<uint32_t>{18, 36}));
}

TEST_F(PrimegapsTest, EscShowsTheReportOnceMoreAndEnds) {
  const Cells cells = prime_table_cells(100);
  when(vm, first_record_plotted, [](virt::VirtualMachine& m) { m.strike(esc); });
  EXPECT_EQ(run(cells), 0);
  EXPECT_EQ(row_text(1), "Up to          3            Max dist =    4 at          3");
  EXPECT_EQ(row_text(2), "\xFBPr / MaxDist =   0.433  Pr/N(Pr) =   1.500");
  EXPECT_EQ(row_text(12), "");  // no final report
  expect_screen(expected_screen(cells, 1, *at_end));
  EXPECT_EQ(vm.video().mode(), pc::mode_text_80x25);
}

TEST_F(PrimegapsTest, EscWithALockKeyOnDoesNotStopTheScan) {
  for (const uint8_t locks : {pc::shift::num_lock, pc::shift::caps_lock}) {
    SCOPED_TRACE(int(locks));
    virt::VirtualMachine machine;
    when(machine, first_record_plotted, [locks](virt::VirtualMachine& m) { m.strike(pc::key_for_character(27, locks)); });
    machine.dos().add_file("PRIMES.DAT", table_bytes(prime_table_cells(100)));
    EXPECT_EQ(machine.run(primegaps_program), 0);
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 18");  // 523 to 541
  }
}

TEST_F(PrimegapsTest, EscDuringTheFinalReport) {
  when(vm, final_report_begun, [](virt::VirtualMachine& m) { m.strike(esc); });
  EXPECT_EQ(run(prime_table_cells(10)), 0);
  // The scan has read record 11, the end of the table.
  EXPECT_EQ(row_text(1), "Up to         29            Max dist =    6 at         29");
  EXPECT_EQ(row_text(2), "\xFBPr / MaxDist =   0.898  Pr/N(Pr) =   2.636");
  // The handler waited for the end of the report's line.
  EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 6");
}

TEST_F(PrimegapsTest, AReportDueDuringTheEscReportWaitsForTheEndOfALine) {
  // The Esc report has begun its first line when the timer's report falls
  // due: that report runs after the line, rewrites rows 1 and 2, and the
  // Esc report goes on with its second line at row 3, under its own mask.
  when(vm, first_record_plotted, [](virt::VirtualMachine& m) {
    m.strike(esc);
    when(
        m, [](const virt::VirtualMachine& v) { return v.video().cell(0, 0).character == 'U'; },
        [](virt::VirtualMachine& v) { advance_ticks(v, 18); });
  });
  EXPECT_EQ(run(prime_table_cells(100)), 0);
  EXPECT_EQ(row_text(1), "Up to          3            Max dist =    4 at          3");
  EXPECT_EQ(row_text(2), "\xFBPr / MaxDist =   0.433  Pr/N(Pr) =   1.500");
  EXPECT_EQ(row_text(3), "\xFBPr / MaxDist =   0.433  Pr/N(Pr) =   1.500");
  EXPECT_EQ(row_text(4), "");
}

// Records 3, 5, 11, 11: half-gaps 2 and 3 raise the largest, 1 and 0 do
// not; each is the first point of its column, on the axis row.
const Cells gaps_of_four_columns = {5, 3, 5, 11, 11};
constexpr int columns_of_the_four[] = {13, 6, 19, 0};

TEST_F(PrimegapsTest, EachStepOfARecordEndsInOnePoll) {
  // The statement boundaries (one poll each) from the point of a record to
  // that of the next: one after each of the eight steps, and one more
  // after the separate update of max_gap_prime when the largest is raised.
  std::vector<uint64_t> plotted_at;
  for (const int x : columns_of_the_four)
    when(
        vm, [x](const virt::VirtualMachine& m) { return histogram_shown(m) && m.video().pixel(x, 349) == 14; },
        [&plotted_at](virt::VirtualMachine& m) { plotted_at.push_back(m.statements()); });
  EXPECT_EQ(run(gaps_of_four_columns), 0);
  ASSERT_EQ(plotted_at.size(), 4u);
  EXPECT_EQ(plotted_at[1] - plotted_at[0], 8u);
  EXPECT_EQ(plotted_at[2] - plotted_at[1], 9u);
  EXPECT_EQ(plotted_at[3] - plotted_at[2], 8u);

  // Esc at the sixth poll of record 4, after the comparison and the first
  // update: the report shows the new largest gap at the previous place.
  virt::VirtualMachine machine;
  const int x = columns_of_the_four[1];
  when(
      machine, [x](const virt::VirtualMachine& m) { return histogram_shown(m) && m.video().pixel(x, 349) == 14; },
      [](virt::VirtualMachine& m) {
        m.after_statements(m.statements() + 6, [](virt::VirtualMachine& v) { v.strike(esc); });
      });
  machine.dos().add_file("PRIMES.DAT", table_bytes(gaps_of_four_columns));
  EXPECT_EQ(machine.run(primegaps_program), 0);
  EXPECT_EQ(row_text(1), "Up to         11            Max dist =    6 at          3");
}

TEST_F(PrimegapsTest, EmptyTablesDrawOnlyTheAxis) {
  const struct { const char* what; std::optional<std::string> table; } cases[] = {
      {"no file", std::nullopt},
      {"an empty file", std::string()},
      {"the count record alone", table_bytes({0})},
      {"a short first prime record", table_bytes({1}) + std::string("\x03\x00\x00", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    virt::VirtualMachine machine;
    if (c.table) machine.dos().add_file("PRIMES.DAT", *c.table);
    EXPECT_EQ(machine.run(primegaps_program), 0);
    EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 0");
    expect_screen(expected_screen({}, 0, *at_end));
    EXPECT_EQ(machine.dos().file_contents("PRIMES.DAT"), c.table.value_or(""));
  }
}

TEST_F(PrimegapsTest, ATableThatStoresTwoCountsBucketZero) {
  // 2 - 0 gives half-gap 1; 3 - 2 gives 0.5, rounded to the even 0; 5 - 3
  // gives 1 again.
  const Cells cells = {3, 2, 3, 5};
  EXPECT_EQ(run(cells), 0);
  EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 2");
  EXPECT_EQ(colour_at(0, 349), 14);
  EXPECT_EQ(colour_at(6, 349), 14);
  expect_screen(expected_screen(cells, cells.size(), *at_end));
}

TEST_F(PrimegapsTest, TheLargestGapKeepsItsFirstOccurrence) {
  // Gaps 3 (half 2), 4, 2, 4: the first 4 ends at 7.
  when(vm, final_report_begun, [](virt::VirtualMachine& m) { advance_ticks(m, 18); });
  EXPECT_EQ(run(Cells{4, 3, 7, 9, 13}), 0);
  EXPECT_EQ(row_text(1), "Up to         13            Max dist =    4 at          3");
}

TEST_F(PrimegapsTest, HalfGapsOutsideTheTableAreNeitherCountedNorPlotted) {
  // 3 (half 2), then 99997 up (half 49998), 99950 down and 43 down: only
  // the first is counted; the largest still follows every half-gap.
  const Cells cells = {4, 3, 100000, 50, 7};
  EXPECT_EQ(run(cells), 0);
  EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 99996");
  expect_screen(expected_screen(cells, cells.size(), *at_end));
}

TEST_F(PrimegapsTest, DamagedTablesEndWithTheirRunTimeErrors) {
  const struct { const char* what; Cells cells; bool report_at_end; std::string error; } cases[] = {
      // The square root of a negative prime in the report.
      {"a negative prime", {2, 3, -5}, true, "Error 5 at pgm-ctr: "},
      // 2147483647 - (-2147483648) halves to 2^31, which no int32 holds.
      {"a half-gap past int32", {4, 3, INT32_MIN, INT32_MAX}, false, "Error 6 at pgm-ctr: "},
      // A largest half-gap of 2^30: twice that is no int32 either.
      {"a largest gap past int32", {3, -2, INT32_MAX}, false, "Error 6 at pgm-ctr: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    virt::VirtualMachine machine;
    if (c.report_at_end) when(machine, final_report_begun, [](virt::VirtualMachine& m) { advance_ticks(m, 18); });
    machine.dos().add_file("PRIMES.DAT", table_bytes(c.cells));
    EXPECT_EQ(machine.run(primegaps_program), c.error[6] - '0');
    // The start-up text mode is back, blank but for the error line on its
    // second row.
    EXPECT_EQ(machine.video().mode(), pc::mode_text_80x25);
    const std::string screen = machine.screen_text();
    EXPECT_EQ(screen.substr(0, 1 + c.error.size()), "\n" + c.error) << screen;
  }
}

TEST_F(PrimegapsTest, EscAtOnceShowsUnboundedQuotients) {
  // Esc as soon as its trap is on: before the table is opened.
  when(
      vm, [](const virt::VirtualMachine&) { return rt::trap_status(15).state == rt::TrapState::on; },
      [](virt::VirtualMachine& m) { m.strike(esc); });
  EXPECT_EQ(run(prime_table_cells(10)), 0);
  // Still the text screen: the report went to rows 1 and 2 there.
  EXPECT_EQ(at_end->mode(), pc::mode_text_80x25);
  EXPECT_EQ(vm.screen_text(), "Up to          0            Max dist =    0 at          0\n"
                              "\xFBPr / MaxDist =    %INF  Pr/N(Pr) =    %INF");
}

TEST_F(PrimegapsTest, AReportBeforeTheFirstGapLeavesNoErrorForTheFinalReport) {
  std::string early_line_1, early_line_2;
  when(vm, histogram_shown, [&](virt::VirtualMachine& m) {
    advance_ticks(m, 18);
    when(
        m, [](const virt::VirtualMachine&) { return rt::console().row == 3; },  // the report has ended
        [&](virt::VirtualMachine& v) {
          early_line_1 = text_of_row(v.video(), 1);
          early_line_2 = text_of_row(v.video(), 2);
        });
  });
  // A later report writes lines of the same length over the early one.
  when(vm, final_report_begun, [](virt::VirtualMachine& m) { advance_ticks(m, 18); });
  EXPECT_EQ(run(prime_table_cells(10)), 0);
  EXPECT_EQ(early_line_1, "Up to          0            Max dist =    0 at          0");
  EXPECT_EQ(early_line_2, "\xFBPr / MaxDist =    %INF  Pr/N(Pr) =   0.000");
  EXPECT_EQ(row_text(2), "\xFBPr / MaxDist =   0.898  Pr/N(Pr) =   2.636");
  // That report waited for the end of the final report's line.
  EXPECT_EQ(row_text(12), std::string(29, ' ') + "Maximum distance = 6");
  EXPECT_EQ(row_text(3), "");
}

}  // namespace
