// --screenshot on the built binaries, run as a user runs them: the PNG of a
// finished primegaps run is the program's graphics screen, pixel for pixel
// as the same run leaves it on the virtual machine; on the text screen it
// is the 720 x 400 picture.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "primegaps/primegaps.h"
#include "runtime/host/pixels/png.h"
#include "runtime/host/pixels/render.h"
#include "tests/support/prime_tables.h"
#include "tests/support/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using host::pixels::Image;
using host::pixels::Rgb;

std::optional<pc::Video> at_end;
void keep_screen(const pc::Machine& machine) { at_end = machine.video(); }

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("screenshot_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    table = test_support::prime_table(5000);
    std::ofstream(dir / "PRIMES.DAT", std::ios::binary) << table;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `program` in the directory with `arguments` and `input` as stdin;
  // returns the exit status.
  int run(const std::string& program, const std::string& arguments, const std::string& input = "") {
    std::ofstream(dir / "input") << input;
    const std::string command = "cd '" + dir.string() + "' && '" SUITE_BIN_DIR "/" + program + "' " + arguments +
                                " <input >output 2>errors";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string errors() const {
    std::ifstream in(dir / "errors");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
  std::string table;
};

TEST_F(ScreenshotTest, PrimegapsScreenshotIsTheGraphicsScreenAsTheRunLeftIt) {
  ASSERT_EQ(run("primegaps", "--screenshot shot.png"), 0) << errors();
  const Image shot = host::pixels::read_png((dir / "shot.png").string());
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 350);

  // The same run on the virtual machine, kept as the end steps found it.
  virt::VirtualMachine vm;
  vm.dos().add_file("PRIMES.DAT", table);
  rt::set_ending_observer(keep_screen);
  EXPECT_EQ(vm.run(primegaps_program), 0);
  rt::set_ending_observer(nullptr);
  ASSERT_TRUE(at_end);
  EXPECT_TRUE(shot == host::pixels::render_graphics_screen(*at_end)) << "the PNG differs from the program's screen";

  // What the user sees in it: the yellow histogram, the white axis and text.
  constexpr Rgb yellow{0xFF, 0xFF, 0x55}, white{0xFF, 0xFF, 0xFF}, black{0, 0, 0};
  EXPECT_EQ(shot.at(13, 349), yellow);   // half-gap 2: the first record, count 1
  EXPECT_EQ(shot.at(639, 349), white);   // the axis's last pixel
  EXPECT_EQ(shot.at(13, 300), black);
  int white_in_report = 0;  // "Maximum distance = 72" at row 12, column 30
  for (int y = 154; y < 168; ++y)
    for (int x = 232; x < 232 + 21 * 8; ++x) white_in_report += shot.at(x, y) == white;
  EXPECT_GT(white_in_report, 200);
}

TEST_F(ScreenshotTest, TextScreenScreenshotIs720By400) {
  ASSERT_EQ(run("primelookup", "--screenshot=text.png", "0\n"), 0) << errors();
  const Image shot = host::pixels::read_png((dir / "text.png").string());
  EXPECT_EQ(shot.width, 720);
  EXPECT_EQ(shot.height, 400);
  int grey = 0;
  for (size_t i = 0; i < shot.rgb.size(); i += 3) grey += shot.rgb[i] == 0xAA && shot.rgb[i + 1] == 0xAA;
  EXPECT_GT(grey, 500);  // the dialogue's light grey text
}

TEST_F(ScreenshotTest, ProblemsWithTheOptionAreReported) {
  EXPECT_EQ(run("primegaps", "--screenshot"), 2);
  EXPECT_NE(errors().find("--screenshot"), std::string::npos) << errors();
  EXPECT_EQ(run("primegaps", "--screenshot ''"), 2);
  // A picture that cannot be written: the run itself ends as usual, and
  // the failure is said and shown in the status.
  EXPECT_EQ(run("primegaps", "--screenshot no-such-dir/shot.png"), 1);
  EXPECT_NE(errors().find("no-such-dir/shot.png"), std::string::npos) << errors();
  EXPECT_EQ(run("primegaps", "--help"), 0);
  std::ifstream help(dir / "output");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(help), {}).find("--screenshot FILE"), std::string::npos);
}

}  // namespace
