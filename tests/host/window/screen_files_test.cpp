// Ctrl+Alt+S's files: the first free SCREENnn.PNG, never an existing file,
// and a clear error when no name is free or the directory cannot be written.
#include "runtime/host/window/screen_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "runtime/host/pixels/png.h"

namespace {

class ScreenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/screen-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    // A test that stops while the directory is still 0500 would leave files that cannot be
    // removed, so write access comes back first. The loop then tries each possible name, missing
    // ones included, because rmdir takes only an empty directory.
    chmod(directory.c_str(), 0700);
    for (int n = 0; n < host::window::screen_file_names; ++n) std::remove(path(n).c_str());
    rmdir(directory.c_str());
  }
  std::string path(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "SCREEN%02d.PNG", n);
    return directory + "/" + name;
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next call looks at it.
  void make_file(int n, const std::string& text) { std::ofstream(path(n)) << text; }

  std::string directory;
  host::pixels::Image picture{9, 16};
};

TEST_F(ScreenFilesTest, TakesTheFirstFreeNameAndLeavesTheOthers) {
  picture.set(4, 7, host::pixels::Rgb{0xFF, 0x55, 0x55});
  EXPECT_EQ(host::window::save_screen_file(directory, picture), "SCREEN00.PNG");
  make_file(1, "not ours");
  EXPECT_EQ(host::window::save_screen_file(directory, picture), "SCREEN02.PNG");
  EXPECT_EQ(host::pixels::read_png(path(2)), picture);
  std::ifstream kept(path(1));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not ours");
}

TEST_F(ScreenFilesTest, EveryNameTakenOrNoWriteAccessIsAnError) {
  // Root writes despite the mode bits, so as root the save would succeed and the expected throw
  // would not come.
  if (geteuid() != 0) {
    chmod(directory.c_str(), 0500);
    EXPECT_THROW(host::window::save_screen_file(directory, picture), std::runtime_error);
    chmod(directory.c_str(), 0700);
  }
  for (int n = 0; n < host::window::screen_file_names; ++n) make_file(n, "x");
  try {
    host::window::save_screen_file(directory, picture);
    ADD_FAILURE() << "saved with every name taken";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "SCREEN00.PNG to SCREEN99.PNG are all taken");
  }
}

}  // namespace
