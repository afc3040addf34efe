// The colour depth chosen from the environment, and the terminfo reader
// behind it, on entries written by the test (both number widths, the pad
// byte after an odd-sized name section) in a folder of its own.
#include "runtime/host/terminal/colour_depth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using host::ColourDepth;

// A compiled entry named `name` whose `colors` is `colours` (none: absent).
std::string entry_with_colours(const std::string& name, std::optional<int> colours, bool wide_numbers) {
  std::string bytes;
  auto put16 = [&bytes](int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  const std::string names = name + "|a test terminal";
  const int booleans = 1;
  // In terminfo's fixed order of numbers the colour count has index 13, so 14 numbers are the
  // fewest that hold it. With 2 the list ends before it, which makes the capability absent.
  const int numbers = colours ? 14 : 2;
  // The octal magic number tells the reader the width of each number: 01036 for 32 bits, 0432 for
  // 16.
  put16(wide_numbers ? 01036 : 0432);
  put16(static_cast<int>(names.size()) + 1);
  put16(booleans);
  put16(numbers);
  // No string capabilities follow: both the count of string offsets and the size of the string
  // table are zero.
  put16(0);
  put16(0);
  bytes += names;
  bytes += '\0';
  bytes += '\1';  // the one boolean
  // Numbers must start at an even offset. The 12-byte header, 27 name bytes for term-direct, their
  // NUL and the boolean make 41, so a pad byte follows; term-8 reaches 36 and needs none.
  if (bytes.size() % 2) bytes += '\0';
  for (int i = 0; i < numbers; ++i) {
    // Numbers before the colour count are -1, the format's mark for an absent capability.
    const int value = i == 13 && colours ? *colours : -1;
    put16(value & 0xFFFF);
    // The low half goes first. 1 << 24 has a low half of 0 and a high half of 0x0100, so only the
    // wide format can carry it.
    if (wide_numbers) put16((value >> 16) & 0xFFFF);
  }
  return bytes;
}

class ColourDepthTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("colour-depth-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "t");
    write_entry("t/term-8", entry_with_colours("term-8", 8, false));
    write_entry("t/term-256", entry_with_colours("term-256", 256, false));
    write_entry("t/term-direct", entry_with_colours("term-direct", 1 << 24, true));
    write_entry("t/term-mono", entry_with_colours("term-mono", std::nullopt, false));
    // 74 is the hexadecimal code of 't', the other directory naming terminfo uses. term-hex is
    // stored only here, so finding it proves that this form is searched too.
    std::filesystem::create_directories(folder / "74");
    write_entry("74/term-hex", entry_with_colours("term-hex", 256, true));
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void write_entry(const std::string& path, const std::string& bytes) {
    std::ofstream(folder / path, std::ios::binary) << bytes;
  }
  // An unset variable comes back as nullopt and an empty one as an empty string, so the cases can
  // tell the two apart.
  ColourDepth depth_with(std::map<std::string, std::string> variables) {
    variables.emplace("TERMINFO", folder.string());
    return host::choose_colour_depth([&variables](std::string_view name) -> std::optional<std::string> {
      const auto found = variables.find(std::string(name));
      if (found == variables.end()) return std::nullopt;
      return found->second;
    });
  }

  std::filesystem::path folder;
};

TEST_F(ColourDepthTest, TheConventionsDecideInTheirOrder) {
  struct Case {
    std::map<std::string, std::string> variables;
    ColourDepth depth;
  };
  // An entry without a colour count gives none, while a missing entry or an unset TERM falls back
  // to basic16.
  const std::vector<Case> cases = {
      {{{"TERM", "term-256"}}, ColourDepth::palette256},
      {{{"TERM", "term-8"}}, ColourDepth::basic16},
      {{{"TERM", "term-direct"}}, ColourDepth::direct},
      {{{"TERM", "term-hex"}}, ColourDepth::palette256},
      {{{"TERM", "term-mono"}}, ColourDepth::none},
      {{{"TERM", "term-8"}, {"COLORTERM", "truecolor"}}, ColourDepth::direct},
      {{{"TERM", "term-8"}, {"COLORTERM", "24bit"}}, ColourDepth::direct},
      {{{"TERM", "term-256"}, {"COLORTERM", "yes"}}, ColourDepth::palette256},
      {{{"TERM", "term-direct"}, {"NO_COLOR", "1"}}, ColourDepth::none},
      {{{"TERM", "term-256"}, {"NO_COLOR", ""}}, ColourDepth::palette256},  // empty: not set
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, ColourDepth::none},
      {{{"TERM", "no-such-terminal"}}, ColourDepth::basic16},
      {{{"TERM", "../t/term-256"}}, ColourDepth::basic16},  // never a path
      {{}, ColourDepth::basic16},
  };
  for (const Case& c : cases) {
    std::string described;
    for (const auto& [name, value] : c.variables) described += name + "=" + value + " ";
    EXPECT_EQ(depth_with(c.variables), c.depth) << described;
  }
}

TEST_F(ColourDepthTest, ReadsTheSystemDatabase) {
  if (!std::filesystem::exists("/usr/share/terminfo/x/xterm-256color") &&
      !std::filesystem::exists("/lib/terminfo/x/xterm-256color"))
    GTEST_SKIP() << "no xterm-256color entry on this machine";
  // With every variable unset, TERMINFO cannot point to the test's folder and the reader has to
  // find the system's directories itself.
  const auto nothing = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(host::terminfo_colours("xterm-256color", nothing), 256);
}

TEST(TerminfoEntry, AShortOrForeignFileIsNoEntry) {
  const std::string entry = entry_with_colours("x", 256, false);
  EXPECT_EQ(host::terminfo_colours_of_entry(entry), 256);
  // The colour count is the last 16-bit number, so dropping two bytes removes exactly that value
  // while the header still announces 14 numbers.
  EXPECT_EQ(host::terminfo_colours_of_entry(entry.substr(0, entry.size() - 2)), std::nullopt);
  EXPECT_EQ(host::terminfo_colours_of_entry("#!/bin/sh\n"), std::nullopt);
  EXPECT_EQ(host::terminfo_colours_of_entry(""), std::nullopt);
}

}  // namespace
