// The graphics service on the virtual machine: the mode set and its
// adapter check, the world window, the mapping of points onto pixels with
// its edges, lines clipped and drawn end to end, and console text on the
// graphics screen (cells replaced whole, the text layer, scrolling).
#include "primegaps/graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console.h"
#include "runtime/platform/rom_font.h"
#include "tests/support/program_fixture.h"

namespace {

using rt::PixelPoint;
using test_support::run_on;

using Pixel = std::pair<int, int>;

class GraphicsTest : public ::testing::Test {
 protected:
  // Runs `body` as a program and keeps the video memory as the body left
  // it (the end of the program sets the text mode again). Returns the exit
  // status.
  int run(std::function<void()> body) { return run(body, vm); }
  int run(std::function<void()> body, virt::VirtualMachine& machine) {
    shown.reset();
    return run_on(machine, [&] {
      rt::reset_graphics();  // as a program's start does
      body();
      shown = machine.video();
    });
  }

  // The pixels of colour `colour` on the kept screen.
  std::set<Pixel> pixels_of(uint8_t colour) const {
    std::set<Pixel> found;
    for (int y = 0; y < pc::graphics_height; ++y)
      for (int x = 0; x < pc::graphics_width; ++x)
        if (shown->pixel(x, y) == colour) found.insert({x, y});
    return found;
  }
  std::set<Pixel> lit_pixels() const {
    std::set<Pixel> found;
    for (int y = 0; y < pc::graphics_height; ++y)
      for (int x = 0; x < pc::graphics_width; ++x)
        if (shown->pixel(x, y) != 0) found.insert({x, y});
    return found;
  }

  virt::VirtualMachine vm;
  std::optional<pc::Video> shown;
};

void set_histogram_window() {
  rt::set_screen_mode(rt::screen_mode_ega_640x350);
  rt::set_world_window(0, 0, 100, 100000);
}

TEST_F(GraphicsTest, ModeSetNeedsAnEgaOrVgaAdapter) {
  const struct { pc::Adapter adapter; const char* vga; const char* herc; bool drawn; } cases[] = {
      {pc::Adapter::vga, nullptr, nullptr, true},
      {pc::Adapter::ega, nullptr, nullptr, true},
      {pc::Adapter::vga, "N", nullptr, true},  // forced to an EGA: still colour graphics
      {pc::Adapter::cga, nullptr, nullptr, false},
      {pc::Adapter::monochrome, nullptr, nullptr, false},
      {pc::Adapter::hercules, nullptr, nullptr, false},
      {pc::Adapter::vga, nullptr, "Y", false},  // HERC forces a Hercules card
      {pc::Adapter::cga, "Y", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    virt::VirtualMachine machine;
    machine.video().set_adapter(c.adapter);
    if (c.vga) machine.set_environment("VGA", c.vga);
    if (c.herc) machine.set_environment("HERC", c.herc);
    const int status = run([] { rt::set_screen_mode(rt::screen_mode_ega_640x350); }, machine);
    EXPECT_EQ(status, c.drawn ? 0 : 5);
    EXPECT_EQ(shown.has_value(), c.drawn);
  }
}

TEST_F(GraphicsTest, ModeSetClearsAndResetsTheState) {
  vm.video().cell(3, 3) = {'X', 0x07};
  EXPECT_EQ(run([] {
              rt::set_screen_mode(rt::screen_mode_ega_640x350);
              rt::set_world_window(0, 0, 10, 10);
              rt::plot_point(5, 5, 2);
              rt::set_screen_mode(rt::screen_mode_ega_640x350);  // again: everything back
              EXPECT_FALSE(rt::graphics().window_active);
              EXPECT_EQ(rt::graphics_cursor(), (PixelPoint{320, 175}));
              EXPECT_EQ(rt::graphics().foreground_colour, 15);
              EXPECT_EQ(rt::console().text_attribute, 15);
              EXPECT_EQ(rt::console().row, 1);
              EXPECT_EQ(rt::console().column, 1);
            }),
            0);
  EXPECT_EQ(shown->mode(), pc::mode_ega_640x350);
  EXPECT_TRUE(lit_pixels().empty());
  EXPECT_EQ(shown->cell(3, 3).character, ' ');
  // The end sets the text mode of start-up again, which clears the screen.
  EXPECT_EQ(vm.video().mode(), pc::mode_text_80x25);
  EXPECT_EQ(vm.screen_text(), "");
}

TEST_F(GraphicsTest, OtherModesAndTextModeOperationsAreErrorFive) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"mode 2", [] { rt::set_screen_mode(2); }},
      {"window in text mode", [] { rt::set_world_window(0, 0, 1, 1); }},
      {"point in text mode", [] { rt::plot_point(1.0L, 1.0L, 1); }},
      {"integer point in text mode", [] { rt::plot_point(1, 1, 1); }},
      {"line in text mode", [] { rt::draw_line(0, 0, 1, 1); }},
      {"equal x", [] {
         rt::set_screen_mode(rt::screen_mode_ega_640x350);
         rt::set_world_window(3, 0, 3, 1);
       }},
      {"equal y", [] {
         rt::set_screen_mode(rt::screen_mode_ega_640x350);
         rt::set_world_window(0, 7, 1, 7);
       }},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(run(body), 5);
  }
}

TEST_F(GraphicsTest, WorldWindowSortsItsCornersAndKeepsSinglePrecisionScales) {
  run([] {
    rt::set_screen_mode(rt::screen_mode_ega_640x350);
    rt::set_world_window(100, 100000, 0, 0);
  });
  const rt::Graphics& g = rt::graphics();
  EXPECT_TRUE(g.window_active);
  EXPECT_TRUE(g.y_up);
  EXPECT_EQ(g.x_min, 0.0f);
  EXPECT_EQ(g.x_max, 100.0f);
  EXPECT_EQ(g.y_min, 0.0f);
  EXPECT_EQ(g.y_max, 100000.0f);
  EXPECT_EQ(g.x_scale, 6.39f);
  EXPECT_EQ(g.y_scale, 0.00349f);
}

// Where the histogram's window puts a point, by both forms of plot_point.
struct MappingCase {
  const char* what;
  int32_t x, y;
  std::optional<Pixel> drawn;
  PixelPoint cursor;
};

const MappingCase mapping_cases[] = {
    {"the origin, on the axis row", 0, 0, Pixel{0, 349}, {0, 349}},
    {"half-gap 100: the last column", 100, 1, Pixel{639, 349}, {639, 349}},
    {"half-gap 101: column 645", 101, 1, std::nullopt, {645, 349}},
    // 50 x 6.389999866 = 319.49999...: the single-precision scale shows.
    {"count 143: still the axis row", 50, 143, Pixel{319, 349}, {319, 349}},
    {"count 144: one row up", 50, 144, Pixel{319, 348}, {319, 348}},
    {"count 100143: row 0", 50, 100143, Pixel{319, 0}, {319, 0}},
    {"count 100144: row -1", 50, 100144, std::nullopt, {319, -1}},
    {"the top corner", 100, 100000, Pixel{639, 0}, {639, 0}},
    {"half-gap 6000: the column needs more than 16 bits", 6000, 1, std::nullopt, {INT16_MIN, 349}},
    {"half-gap 5128: column 32768", 5128, 1, std::nullopt, {INT16_MIN, 349}},
    {"half-gap 5127: column 32762", 5127, 1, std::nullopt, {32762, 349}},
    {"a count past every table", 7, 5000000, std::nullopt, {45, -17101}},
    {"a count beyond 16 bits of rows", 7, 20000000, std::nullopt, {45, INT16_MIN}},
    {"a negative half-gap", -1, 1, std::nullopt, {-6, 349}},
    {"a negative count: below the screen", 1, -1000, std::nullopt, {6, 352}},
};

TEST_F(GraphicsTest, HistogramWindowMapsPointsOntoPixels) {
  for (const bool integer : {true, false}) {
    for (const MappingCase& c : mapping_cases) {
      SCOPED_TRACE(std::string(c.what) + (integer ? " (integer)" : " (extended)"));
      PixelPoint cursor;
      run([&] {
        set_histogram_window();
        if (integer)
          rt::plot_point(c.x, c.y, 14);
        else
          rt::plot_point(static_cast<rt::float80>(c.x), static_cast<rt::float80>(c.y), 14);
        cursor = rt::graphics_cursor();
      });
      EXPECT_EQ(lit_pixels(), c.drawn ? std::set<Pixel>{*c.drawn} : std::set<Pixel>{});
      if (c.drawn) {
        EXPECT_EQ(shown->pixel(c.drawn->first, c.drawn->second), 14);
      }
      EXPECT_EQ(cursor, c.cursor);
    }
  }
}

TEST_F(GraphicsTest, IntegerPointsLandWhereExtendedPointsDo) {
  // Points on both sides of each edge of the screen, negative ones
  // included: the histogram's window, one whose rows past the conversion
  // table are still on the screen, one around the origin, one whose
  // columns are not all in the table, and no window at all.
  struct Window {
    const char* what;
    bool set;
    float x1, y1, x2, y2;
    int32_t first_y;
  };
  const Window windows[] = {
      {"histogram", true, 0, 0, 100, 100000, -1000},
      {"tall", true, 0, 0, 100, 1000000, -1000},
      {"around the origin", true, -50, -1000, 50, 200, -5000},
      {"wide", true, -20000, 0, 20000, 100000, 0},
      {"none", false, 0, 0, 0, 0, -1000},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.what);
    std::optional<pc::Video> by_integer, by_extended;
    PixelPoint integer_cursor, extended_cursor;
    for (const bool integer : {true, false}) {
      run([&] {
        rt::set_screen_mode(rt::screen_mode_ega_640x350);
        if (w.set) rt::set_world_window(w.x1, w.y1, w.x2, w.y2);
        for (int32_t y = w.first_y; y < w.first_y + 140000; y += 7) {
          const int32_t x = (y % 97) * (w.x2 - w.x1 > 1000 ? 211 : 1) - 20;
          if (integer)
            rt::plot_point(x, y, 14);
          else
            rt::plot_point(static_cast<rt::float80>(x), static_cast<rt::float80>(y), 14);
        }
        (integer ? integer_cursor : extended_cursor) = rt::graphics_cursor();
      });
      (integer ? by_integer : by_extended) = shown;
    }
    EXPECT_EQ(integer_cursor, extended_cursor);
    static const pc::Video blank;
    EXPECT_FALSE(by_integer->plane(1) == blank.plane(1));  // colour 14 was drawn
    for (int n = 0; n < pc::graphics_planes; ++n) EXPECT_EQ(by_integer->plane(n), by_extended->plane(n)) << n;
  }
}

// A histogram drawn by a held loop (the settled runs of its columns, on
// the screen and past its top, and the points off it) and by extended
// points gives the same screen and cursor: in the histogram's window,
// where a pixel row takes some 286 counts, and in one where it takes about
// one. Text in the middle erases points of runs already settled; the
// loop's take-back, which follows anything that may draw, makes it draw
// them again.
TEST_F(GraphicsTest, AHeldLoopDrawsTheHistogramThatExtendedPointsDraw) {
  struct Window {
    const char* what;
    float top;
    int points;
    std::optional<int> redrawn_row;  // of column 0's point, erased by the text and drawn again
  };
  const Window windows[] = {{"histogram", 100000, 300000, 284}, {"a count a row", 350, 4000, std::nullopt}};
  constexpr int32_t columns[] = {0, 3, 3, 50, 100, 101, -1, 3};
  for (const Window& w : windows) {
    SCOPED_TRACE(w.what);
    std::optional<pc::Video> by_held, by_extended;
    PixelPoint held_cursor, extended_cursor;
    for (const bool held : {true, false}) {
      run([&] {
        rt::set_screen_mode(rt::screen_mode_ega_640x350);
        rt::set_world_window(0, 0, 100, w.top);
        std::optional<rt::HeldPlot> loop;
        if (held) loop.emplace(14);
        std::map<int32_t, int32_t> counts;
        for (int i = 0; i < w.points; ++i) {
          const int32_t x = columns[static_cast<size_t>(i) % std::size(columns)], y = ++counts[x];
          if (held)
            rt::plot_point(*loop, *loop, x, y);
          else
            rt::plot_point(static_cast<rt::float80>(x), static_cast<rt::float80>(y), 14);
          if (i == w.points / 2) {
            for (int row = 1; row <= 24; ++row) {
              rt::set_cursor(row, 1);
              rt::print_text("XXXXXXXX");
            }
            if (held) loop->take_back();
          }
        }
        (held ? held_cursor : extended_cursor) = rt::graphics_cursor();
      });
      (held ? by_held : by_extended) = shown;
    }
    EXPECT_EQ(held_cursor, extended_cursor);
    if (w.redrawn_row) {
      EXPECT_EQ(by_held->pixel(0, *w.redrawn_row), 14);
    }
    for (int n = 0; n < pc::graphics_planes; ++n) EXPECT_EQ(by_held->plane(n), by_extended->plane(n)) << n;
  }
}

// A point drawn in another colour outside the loop, over a point of a
// settled run: the loop's next point in that run draws its colour again,
// and the cursor follows it.
TEST_F(GraphicsTest, DrawingBesideAHeldLoopForgetsItsSettledRuns) {
  const std::pair<const char*, std::function<void()>> drawings[] = {
      {"an integer point", [] { rt::plot_point(10, 50000, 2); }},
      {"an extended point", [] { rt::plot_point(10.0L, 50000.0L, 2); }},
      {"a line", [] { rt::draw_line(10.0L, 50000.0L, 10.0L, 50000.0L, 2); }},
  };
  for (const auto& [what, draw] : drawings) {
    SCOPED_TRACE(what);
    PixelPoint cursor;
    run([&] {
      set_histogram_window();
      rt::HeldPlot loop(14);
      for (const int32_t y : {50000, 50001, 50002, 50400}) rt::plot_point(loop, loop, 20, y);  // converts their rows
      rt::plot_point(loop, loop, 10, 50000);  // settles 50000..50002, one pixel
      draw();
      rt::plot_point(loop, loop, 10, 50001);
      rt::plot_point(loop, loop, 10, 50400);  // a row up
      cursor = rt::graphics_cursor();
    });
    EXPECT_EQ(lit_pixels(), (std::set<Pixel>{{64, 173}, {64, 174}, {128, 173}, {128, 174}}));
    EXPECT_EQ(cursor, (PixelPoint{64, 173}));
    EXPECT_EQ(shown->pixel(64, 174), 14);
  }
}

TEST_F(GraphicsTest, TheCursorFollowsTheLastPointOfEitherKind) {
  // The second and the last integer point are served by the tables.
  std::vector<PixelPoint> cursors;
  run([&] {
    set_histogram_window();
    for (int round = 0; round < 2; ++round) {
      rt::plot_point(10, 50000, 14);
      cursors.push_back(rt::graphics_cursor());
      rt::plot_point(10, 50000, 14);
      cursors.push_back(rt::graphics_cursor());
      rt::plot_point(20.0L, 1000.0L, 14);
      cursors.push_back(rt::graphics_cursor());
    }
  });
  const PixelPoint integer{64, 174}, extended{128, 346};
  EXPECT_EQ(cursors, (std::vector<PixelPoint>{integer, integer, extended, integer, integer, extended}));
}

TEST_F(GraphicsTest, ANewWindowLeavesTheCursorWhereTheLastPointWent) {
  // The cursor is the pixel the last conversion gave; setting a window
  // converts nothing.
  const std::vector<std::pair<const char*, std::function<void()>>> points = {
      {"none yet", [] {}},
      {"an integer point", [] { rt::plot_point(10, 50000, 14); }},
      {"an integer point from the tables", [] {
         rt::plot_point(10, 50000, 14);
         rt::plot_point(10, 50000, 14);
       }},
      {"an extended point", [] { rt::plot_point(20.0L, 1000.0L, 14); }},
      {"a line", [] { rt::draw_line(0, 0, 100, 0); }},
  };
  for (const auto& [what, draw] : points) {
    SCOPED_TRACE(what);
    PixelPoint before, after, next;
    run([&] {
      set_histogram_window();
      draw();
      before = rt::graphics_cursor();
      rt::set_world_window(0, 0, 10, 10);
      after = rt::graphics_cursor();
      rt::plot_point(5, 5, 14);  // the new window's centre
      next = rt::graphics_cursor();
    });
    EXPECT_EQ(after, before);
    EXPECT_EQ(next, (PixelPoint{320, 174}));
  }
}

TEST_F(GraphicsTest, ColoursAreMaskedWithTheHighestColour) {
  run([] {
    set_histogram_window();
    rt::plot_point(0, 50000, 30);        // 30 AND 15 = 14
    rt::draw_line(0, 1000, 100, 1000, 17);  // 17 AND 15 = 1
  });
  EXPECT_EQ(shown->pixel(0, 174), 14);
  EXPECT_EQ(shown->pixel(639, 346), 1);
}

TEST_F(GraphicsTest, TheAxisIsTheWholeBottomRowInTheForegroundColour) {
  run([] {
    set_histogram_window();
    rt::draw_line(0, 0, 100, 0);
  });
  std::set<Pixel> axis;
  for (int x = 0; x < 640; ++x) axis.insert({x, 349});
  EXPECT_EQ(pixels_of(15), axis);
  EXPECT_EQ(lit_pixels(), axis);
  EXPECT_EQ(rt::graphics_cursor(), (PixelPoint{639, 349}));
}

TEST_F(GraphicsTest, LinesAreDrawnEndToEndAndClippedToTheScreen) {
  // No window: world points are pixels.
  const struct { const char* what; int x1, y1, x2, y2; std::set<Pixel> expected; } cases[] = {
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"steep, backwards", 1, 3, 0, 0, {{1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {"one pixel", 7, 7, 7, 7, {{7, 7}}},
      {"from off the left edge", -5, 10, 2, 10, {{0, 10}, {1, 10}, {2, 10}}},
      {"wholly outside", -5, -5, -1, -20, {}},
      {"past the right edge", 637, 20, 700, 20, {{637, 20}, {638, 20}, {639, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run([&] {
      rt::set_screen_mode(rt::screen_mode_ega_640x350);
      rt::draw_line(c.x1, c.y1, c.x2, c.y2, 3);
    });
    EXPECT_EQ(lit_pixels(), c.expected);
  }
}

TEST_F(GraphicsTest, ALineThroughACornerIsClippedAtBothEdges) {
  run([] {
    rt::set_screen_mode(rt::screen_mode_ega_640x350);
    rt::draw_line(700, 400, 600, 300, 3);
  });
  // The bottom edge meets the line at (649, 349), off the right edge; the
  // right edge then at (639, 339).
  std::set<Pixel> expected;
  for (int x = 600; x <= 639; ++x) expected.insert({x, x - 300});
  EXPECT_EQ(lit_pixels(), expected);
  EXPECT_EQ(rt::graphics_cursor(), (PixelPoint{600, 300}));
}

// The 8 x 14 cell at text row `row`, column `column` (0-based) as art: '#'
// for `ink`, '.' for colour 0, '?' for anything else.
std::vector<std::string> cell_art(const pc::Video& video, int row, int column, uint8_t ink) {
  std::vector<std::string> art;
  for (int line = 0; line < 14; ++line) {
    std::string text;
    for (int x = 0; x < 8; ++x) {
      const uint8_t c = video.pixel(column * 8 + x, row * 14 + line);
      text += c == ink ? '#' : c == 0 ? '.' : '?';
    }
    art.push_back(text);
  }
  return art;
}

std::vector<std::string> glyph_art(uint8_t character) {
  std::vector<std::string> art;
  for (uint8_t bits : pc::rom_font_8x14[character]) {
    std::string text;
    for (int x = 0; x < 8; ++x) text += (bits & (0x80 >> x)) ? '#' : '.';
    art.push_back(text);
  }
  return art;
}

TEST_F(GraphicsTest, TextReplacesItsWholeCellAndIsKeptInTheTextLayer) {
  run([] {
    set_histogram_window();
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 24; ++x) rt::plot_point(rt::float80(x) / 6.39L, rt::float80(349 - y) / 0.00349L, 14);
    rt::print_text("A\xFB");
  });
  EXPECT_EQ(cell_art(*shown, 0, 0, 15), glyph_art('A'));
  EXPECT_EQ(cell_art(*shown, 0, 1, 15), glyph_art(0xFB));
  // The third cell keeps its points.
  EXPECT_EQ(cell_art(*shown, 0, 2, 14), std::vector<std::string>(14, "########"));
  EXPECT_EQ(shown->cell(0, 0), (pc::TextCell{'A', 15}));
  EXPECT_EQ(shown->cell(0, 1), (pc::TextCell{0xFB, 15}));
  EXPECT_EQ(shown->cell(0, 2).character, ' ');
}

TEST_F(GraphicsTest, ScrollingMovesTheTextAreaAndItsTextLayerUp) {
  run([] {
    rt::set_screen_mode(rt::screen_mode_ega_640x350);
    rt::print_text("top");
    rt::set_cursor(25, 1);
    rt::print_text("bottom");
    rt::plot_point(100.0L, 349.0L, 9);  // a point in the bottom row, beside the text
    rt::end_line();
  });
  EXPECT_EQ(shown->cell(23, 0).character, 'b');
  EXPECT_EQ(cell_art(*shown, 23, 0, 15), glyph_art('b'));
  EXPECT_EQ(shown->pixel(100, 335), 9);  // moved up with its row
  EXPECT_EQ(shown->pixel(100, 349), 0);
  EXPECT_EQ(shown->cell(0, 0).character, ' ');  // "top" left the screen
  for (int column = 0; column < 80; ++column) EXPECT_EQ(shown->cell(24, column), (pc::TextCell{' ', 0}));
  EXPECT_EQ(cell_art(*shown, 24, 0, 15), std::vector<std::string>(14, "........"));
  EXPECT_EQ(cell_art(*shown, 0, 0, 15), std::vector<std::string>(14, "........"));
}

}  // namespace
