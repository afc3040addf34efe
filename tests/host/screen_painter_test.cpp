// The screen painter against a fake terminal: what a person would see after
// the painter's output, and how many glyphs it took to get there (only
// changed cells are drawn; a palette change redraws exactly the cells of
// the attributes it touches). Also the colour mapping itself.
#include "runtime/host/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include "fake_terminal.h"
#include "runtime/host/terminal/colours.h"

namespace {

using host::CellColours;
using host::Rgb;
using host::ScreenPainter;
using test_support::FakeTerminal;

TEST(Colours, AttributesResolveThroughThePaletteRegisters) {
  EXPECT_EQ(host::resolve_colours(0x1E, pc::default_palette),
            (CellColours{{0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}, false}));
  EXPECT_EQ(host::resolve_colours(0x87, pc::default_palette), (CellColours{{0xAA, 0xAA, 0xAA}, {}, true}));
  // Background bits 4..6 only: bit 7 is blink, not a bright background.
  EXPECT_EQ(host::resolve_colours(0xF0, pc::default_palette).background, host::ega_rgb(7));
  std::array<uint8_t, 16> palette = pc::default_palette;
  palette[1] = 0x3F;
  EXPECT_EQ(host::resolve_colours(0x1E, palette).background, (Rgb{0xFF, 0xFF, 0xFF}));
}

class ScreenPainterTest : public testing::Test {
 protected:
  // A terminal of `rows` x 80 whose PC screen starts at `top_row`.
  void start(int rows, int top_row) {
    terminal = std::make_unique<FakeTerminal>(rows, 80);
    painter = std::make_unique<ScreenPainter>(top_row, rows, 80, host::ColourDepth::direct);
    painter->assume_shown(video);
  }
  void paint() {
    std::string out;
    painter->paint(video, out);
    terminal->feed(out);
    last_output = out;
  }
  void write(int row, int column, std::string_view text, uint8_t attribute = 0x07) {
    for (size_t i = 0; i < text.size(); ++i)
      video.cell(row, column + static_cast<int>(i)) = pc::TextCell{static_cast<uint8_t>(text[i]), attribute};
  }
  // Every cell NUL, light grey on black: what the terminal front end puts
  // where it does not know what the terminal shows.
  void fill_with_nul() {
    for (int row = 0; row < pc::text_rows; ++row) write(row, 0, std::string(pc::text_columns, '\0'));
  }
  void scroll() {
    std::string out;
    painter->scroll_up(video, 0, pc::text_rows - 1, out);
    terminal->feed(out);
    video.scroll_up(0, pc::text_rows - 1, 0x07);
  }

  pc::Video video;
  std::unique_ptr<FakeTerminal> terminal;
  std::unique_ptr<ScreenPainter> painter;
  std::string last_output;
};

TEST_F(ScreenPainterTest, DrawsOnlyTheChangedCells) {
  start(25, 0);
  write(3, 10, "Hello");
  paint();
  EXPECT_EQ(terminal->row_text(3), "          Hello");
  EXPECT_EQ(terminal->glyphs_printed, 5);
  EXPECT_EQ(terminal->cell(3, 10).foreground, host::ega_rgb(7));
  EXPECT_EQ(terminal->cell(3, 10).background, host::ega_rgb(0));

  terminal->reset_counts();
  write(3, 11, "a");
  write(20, 79, "z");
  paint();
  EXPECT_EQ(terminal->row_text(3), "          Hallo");
  EXPECT_EQ(terminal->cell(20, 79).glyph, U'z');
  EXPECT_EQ(terminal->glyphs_printed, 2);

  paint();
  EXPECT_EQ(last_output, "") << "nothing changed, nothing sent";
}

TEST_F(ScreenPainterTest, PaletteChangeRecoloursEveryCellOfTheAttributesItTouches) {
  start(25, 0);
  write(0, 0, "blue bg", 0x1F);
  write(1, 0, "blue fg", 0x01);
  write(2, 0, "green", 0x2F);
  paint();
  terminal->reset_counts();

  video.set_palette(1, 0x04);  // register 1 now shows red
  paint();
  EXPECT_EQ(terminal->glyphs_printed, 14) << "the cells of 0x1F and 0x01, not those of 0x2F or the blanks";
  EXPECT_EQ(terminal->cell(0, 0).background, host::ega_rgb(0x04));
  EXPECT_EQ(terminal->cell(1, 0).foreground, host::ega_rgb(0x04));
  EXPECT_EQ(terminal->cell(2, 0).background, host::ega_rgb(2));
}

TEST_F(ScreenPainterTest, ShowsBlinkAndNeverSendsAByteAsAControlCode) {
  start(25, 0);
  for (int byte = 0; byte < 256; ++byte)
    video.cell(byte / 80, byte % 80) = pc::TextCell{static_cast<uint8_t>(byte), 0x87};
  paint();
  EXPECT_EQ(terminal->stray_controls, 0);
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(terminal->cell(byte / 80, byte % 80).glyph, host::cp437_glyphs[byte]) << byte;
    EXPECT_TRUE(terminal->cell(byte / 80, byte % 80).blink);
  }
}

TEST_F(ScreenPainterTest, LeavesCellsTheProgramNeverWroteAsTheShellHadThem) {
  start(25, 0);
  terminal->put_text(0, "$ ls");
  terminal->put_text(1, "notes.txt");
  fill_with_nul();  // what the terminal front end does at open
  painter->assume_shown(video);
  write(2, 0, "Ref.");
  paint();
  EXPECT_EQ(terminal->row_text(0), "$ ls");
  EXPECT_EQ(terminal->row_text(1), "notes.txt");
  EXPECT_EQ(terminal->row_text(2), "Ref.");

  // Clearing the screen writes blanks over every cell, so it shows.
  for (int row = 0; row < pc::text_rows; ++row) write(row, 0, std::string(80, ' '));
  paint();
  EXPECT_EQ(terminal->row_text(0), "");
  EXPECT_EQ(terminal->row_text(1), "");
}

TEST_F(ScreenPainterTest, ScrollMovesTheShellLinesAboveUpIntoTheScrollback) {
  // A 30-row terminal with the cursor on its last row: the PC screen is
  // rows 5..29, and rows 0..4 hold the shell's earlier lines.
  start(30, 5);
  for (int row = 0; row < 5; ++row) terminal->put_text(row, "shell " + std::to_string(row));
  for (int row = 0; row < pc::text_rows; ++row) write(row, 0, "pc " + std::to_string(row));
  paint();
  scroll();
  write(24, 0, "new");
  paint();
  EXPECT_EQ(terminal->scrollback, std::vector<std::string>{"shell 0"});
  EXPECT_EQ(terminal->row_text(0), "shell 1");
  EXPECT_EQ(terminal->row_text(4), "pc 0");
  EXPECT_EQ(terminal->row_text(5), "pc 1");
  EXPECT_EQ(terminal->row_text(28), "pc 24");
  EXPECT_EQ(terminal->row_text(29), "new");
}

TEST_F(ScreenPainterTest, ScrollInATallTerminalLeavesTheRowsBelowThePcScreen) {
  // A 40-row terminal with the cursor high up: the PC screen is rows 0..24.
  start(40, 0);
  terminal->put_text(30, "below");
  write(0, 0, "first");
  write(24, 0, "last");
  paint();
  scroll();
  paint();
  EXPECT_EQ(terminal->row_text(23), "last");
  EXPECT_EQ(terminal->row_text(24), "");
  EXPECT_EQ(terminal->row_text(30), "below");
  EXPECT_EQ(terminal->scrollback, std::vector<std::string>{"first"});
}

TEST_F(ScreenPainterTest, TheDepartingRowIsShownBeforeItLeaves) {
  start(25, 0);
  write(0, 0, "written but not yet painted");
  scroll();
  EXPECT_EQ(terminal->scrollback, std::vector<std::string>{"written but not yet painted"});
}

TEST_F(ScreenPainterTest, PlacesShowsHidesAndShapesTheCursor) {
  start(30, 5);
  video.set_cursor_position(7, 12);
  paint();
  EXPECT_EQ(terminal->cursor_row, 12);
  EXPECT_EQ(terminal->cursor_column, 12);
  EXPECT_TRUE(terminal->cursor_visible);
  EXPECT_EQ(terminal->cursor_style, 3) << "the default 0607h shape is a blinking underline";

  video.set_cursor_shape(pc::CursorShape{0, 7});
  write(0, 0, "x");
  paint();
  EXPECT_EQ(terminal->cursor_style, 1) << "a full cell is a blinking block";
  EXPECT_EQ(terminal->cursor_row, 12) << "back where the PC cursor is after drawing";

  video.set_cursor_visible(false);
  paint();
  EXPECT_FALSE(terminal->cursor_visible);
}

TEST_F(ScreenPainterTest, FinishPutsTheShellOnAFreshLineBelowTheScreen) {
  start(40, 0);
  write(0, 0, "answer");
  video.set_cursor_position(1, 0);  // after the last line end
  std::string out;
  painter->finish(video, out);
  terminal->feed(out);
  EXPECT_EQ(terminal->cursor_row, 1);
  EXPECT_EQ(terminal->cursor_column, 0);
  EXPECT_TRUE(terminal->cursor_visible);
  EXPECT_EQ(terminal->cursor_style, 0);

  // With text below the cursor, the prompt goes below the text.
  start(40, 0);
  write(10, 0, "status line");
  video.set_cursor_position(3, 5);
  out.clear();
  painter->finish(video, out);
  terminal->feed(out);
  EXPECT_EQ(terminal->cursor_row, 11);
}

TEST_F(ScreenPainterTest, FinishScrollsWhenTheScreenEndsAtTheTerminalsBottom) {
  start(25, 0);
  write(24, 0, "found: 3");
  write(0, 0, "top");
  video.set_cursor_position(12, 30);
  std::string out;
  painter->finish(video, out);
  terminal->feed(out);
  EXPECT_EQ(terminal->scrollback, std::vector<std::string>{"top"});
  EXPECT_EQ(terminal->row_text(23), "found: 3");
  EXPECT_EQ(terminal->cursor_row, 24);
  EXPECT_EQ(terminal->cursor_column, 0);
}

TEST_F(ScreenPainterTest, AfterAResizeEverythingIsDrawnAgainWithinTheNewSize) {
  start(30, 5);
  write(0, 0, "kept");
  paint();
  terminal = std::make_unique<FakeTerminal>(26, 80);
  painter->resize(26, 80);
  paint();
  EXPECT_EQ(painter->top_row(), 1);
  EXPECT_EQ(terminal->row_text(1), "kept");
}

}  // namespace

namespace {

TEST(ScreenPainterPlacement, TheScreenEndsAtTheShellsCursorOrShowsItsBottomRows) {
  struct Case {
    int cursor_row, rows, top_row;
  };
  for (const Case& c : {Case{0, 25, 0}, Case{24, 25, 0}, Case{39, 40, 15}, Case{10, 40, 0}, Case{0, 24, -1},
                        Case{23, 24, -1}, Case{5, 14, -11}})
    EXPECT_EQ(ScreenPainter::top_row_for(c.cursor_row, c.rows), c.top_row) << c.cursor_row << " of " << c.rows;
}


TEST(ScreenPainterColours, EachDepthSendsColoursTheTerminalCanShow) {
  // Yellow on blue, black on light grey (a highlight bar), and a blank of
  // light grey on black; the fake maps 256- and 16-colour codes to RGB.
  struct Case {
    host::ColourDepth depth;
    std::optional<Rgb> yellow, blue, grey;
    bool bold_yellow, reversed_bar;
  };
  const Rgb grey_at_256{0xA8, 0xA8, 0xA8};  // the grey ramp's 168 is nearest to 0xAA
  for (const Case& c : {Case{host::ColourDepth::direct, Rgb{0xFF, 0xFF, 0x55}, Rgb{0, 0, 0xAA}, Rgb{0xAA, 0xAA, 0xAA}, false, false},
                        Case{host::ColourDepth::palette256, Rgb{0xFF, 0xFF, 0x5F}, Rgb{0, 0, 0xAF}, grey_at_256, false, false},
                        Case{host::ColourDepth::basic16, Rgb{0xFF, 0xFF, 0x55}, Rgb{0, 0, 0xAA}, Rgb{0xAA, 0xAA, 0xAA}, false, false},
                        Case{host::ColourDepth::none, std::nullopt, std::nullopt, std::nullopt, true, true}}) {
    pc::Video video;
    FakeTerminal terminal(25, 80);
    ScreenPainter painter(0, 25, 80, c.depth);
    painter.assume_shown(video);
    video.cell(0, 0) = pc::TextCell{'Y', 0x1E};
    video.cell(1, 0) = pc::TextCell{'B', 0x70};
    video.cell(2, 0) = pc::TextCell{'g', 0x08};
    std::string out;
    painter.paint(video, out);
    terminal.feed(out);
    const auto depth = static_cast<int>(c.depth);
    EXPECT_EQ(terminal.cell(0, 0).foreground, c.yellow) << depth;
    EXPECT_EQ(terminal.cell(0, 0).background, c.blue) << depth;
    EXPECT_EQ(terminal.cell(1, 0).background, c.grey) << depth;
    EXPECT_EQ(terminal.cell(0, 0).bold, c.bold_yellow) << depth;
    EXPECT_EQ(terminal.cell(1, 0).reverse, c.reversed_bar) << depth;
    EXPECT_FALSE(terminal.cell(2, 0).bold || terminal.cell(2, 0).reverse) << "dark grey on black is plain text";
    EXPECT_EQ(terminal.unknown_renditions, 0) << depth;
  }
}

TEST_F(ScreenPainterTest, TakingOverDrawsEveryCellFromTheCursorOnWithThePcsBackground) {
  start(25, 0);
  terminal->put_text(0, "$ ls");
  terminal->put_text(1, "notes.txt  $ prog");
  fill_with_nul();
  video.set_cursor_position(1, 17);
  painter->take_over(video);
  paint();
  EXPECT_EQ(terminal->row_text(1), "notes.txt  $ prog") << "the shell's text before the cursor stays";
  EXPECT_FALSE(terminal->cell(1, 16).background.has_value());
  for (const auto& [row, column] : {std::pair{1, 17}, std::pair{1, 79}, std::pair{2, 0}, std::pair{24, 79}})
    EXPECT_EQ(terminal->cell(row, column).background, host::ega_rgb(0)) << row << "," << column;

  // The first write in a row of the shell's draws that row whole.
  write(0, 10, "x");
  paint();
  EXPECT_EQ(terminal->row_text(0), "          x");
  for (int column = 0; column < 80; ++column) EXPECT_EQ(terminal->cell(0, column).background, host::ega_rgb(0));
}

TEST_F(ScreenPainterTest, TheHandBackLeavesNoPcBackgroundBelowForTheShell) {
  start(25, 0);
  fill_with_nul();  // blanks, drawn
  write(0, 0, "answer");
  video.set_cursor_position(1, 0);
  std::string out;
  painter->finish(video, out);
  terminal->feed(out);
  EXPECT_EQ(terminal->cursor_row, 1);
  EXPECT_EQ(terminal->cell(0, 79).background, host::ega_rgb(0)) << "the screen above stays whole";
  for (const int row : {1, 2, 24}) EXPECT_FALSE(terminal->cell(row, 5).background.has_value()) << row;

  // A blank screen at the terminal's top (a program that ends on a cleared
  // screen) is erased whole too.
  start(25, 0);
  fill_with_nul();
  video.set_cursor_position(0, 0);
  out.clear();
  painter->finish(video, out);
  terminal->feed(out);
  EXPECT_EQ(terminal->cursor_row, 0);
  EXPECT_EQ(terminal->cursor_column, 0);
  for (const int row : {0, 1, 24}) EXPECT_FALSE(terminal->cell(row, 5).background.has_value()) << row;
}

TEST_F(ScreenPainterTest, AResizeResetsWhatLiesOutsideThePcScreen) {
  start(25, 0);
  write(0, 0, "kept");
  paint();
  // A wider, taller terminal that filled its new cells with a dark background.
  terminal = std::make_unique<FakeTerminal>(30, 100);
  terminal->feed("\x1b[48;2;0;0;0m");
  for (int row = 0; row < 30; ++row) terminal->feed("\x1b[" + std::to_string(row + 1) + ";1H" + std::string(100, '#'));
  painter->resize(30, 100);
  paint();
  EXPECT_EQ(terminal->row_text(0), "kept");
  EXPECT_EQ(terminal->row_text(27), "");
  EXPECT_FALSE(terminal->cell(0, 85).background.has_value());
  EXPECT_FALSE(terminal->cell(27, 0).background.has_value());
  EXPECT_EQ(terminal->cell(0, 60).background, host::ega_rgb(0));
}

TEST_F(ScreenPainterTest, AShortTerminalShowsTheBottomRowsAndFollowsTheCursor) {
  start(20, ScreenPainter::top_row_for(19, 20));
  for (int row = 0; row < pc::text_rows; ++row) write(row, 0, "pc " + std::to_string(row));
  video.set_cursor_position(24, 5);
  paint();
  EXPECT_EQ(terminal->row_text(0), "pc 5");
  EXPECT_EQ(terminal->row_text(19), "pc 24");
  EXPECT_EQ(terminal->cursor_row, 19);

  video.set_cursor_position(2, 0);  // above the rows shown: they move to show it
  paint();
  EXPECT_EQ(terminal->row_text(0), "pc 2");
  EXPECT_EQ(terminal->row_text(19), "pc 21");
  EXPECT_EQ(terminal->cursor_row, 0);

  video.set_cursor_position(10, 0);  // inside: nothing moves
  paint();
  EXPECT_EQ(terminal->row_text(0), "pc 2");

  video.set_cursor_position(24, 0);
  paint();
  EXPECT_EQ(terminal->row_text(19), "pc 24");
  scroll();  // the highest row shown goes up into the scrollback
  write(24, 0, "new");
  paint();
  EXPECT_EQ(terminal->scrollback, std::vector<std::string>{"pc 5"});
  EXPECT_EQ(terminal->row_text(0), "pc 6");
  EXPECT_EQ(terminal->row_text(19), "new");
}

}  // namespace
