// find_first_name on both machines: attribute 0 finds ordinary files only,
// the directory bit adds directories, "." and ".." are passed over, a path
// ending in a colon or backslash searches a directory, and every failure is
// an empty answer. Hidden, system and volume-label entries exist only on the
// virtual disk.
#include "runtime/find_first_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/file_machines.h"

namespace {

using file_test::MachineKind;
using file_test::OnBothMachines;

class FindFirstName : public OnBothMachines {
 protected:
  // find_first_name(path, attribute) as a program sees it.
  std::string find(std::string_view path, uint8_t attribute) {
    std::string name = "(not run)";
    EXPECT_EQ(run([&] { name = rt::find_first_name(path, attribute); }), 0);
    return name;
  }
};

INSTANTIATE_TEST_SUITE_P(Machines, FindFirstName,
                         ::testing::Values(MachineKind::virtual_machine, MachineKind::host_machine),
                         file_test::kind_name);

TEST_P(FindFirstName, FindsAFileInAnyCaseUnderItsOwnSpelling) {
  disk->put_file("bigprime.dat", " 7 \r\n");
  EXPECT_EQ(find("BIGPRIME.DAT", 0), "bigprime.dat");
  EXPECT_EQ(find(std::string_view("BIGPRIME.DAT\0ignored", 20), 0), "bigprime.dat");
  EXPECT_EQ(find("PRIMES.DAT", 0), "");
}

TEST_P(FindFirstName, AttributeZeroFindsReadOnlyFilesButNotDirectories) {
  disk->put_file("BIGPRIME.DAT", "");
  disk->make_read_only("BIGPRIME.DAT");
  disk->put_directory("PRIMES.DAT");
  EXPECT_EQ(find("BIGPRIME.DAT", 0), "BIGPRIME.DAT");
  EXPECT_EQ(find("PRIMES.DAT", 0), "");
  EXPECT_EQ(find("PRIMES.DAT", pc::attribute::directory), "PRIMES.DAT");
  // The read-only and archive bits of the search change nothing.
  EXPECT_EQ(find("PRIMES.DAT", pc::attribute::read_only | pc::attribute::archive), "");
}

TEST_P(FindFirstName, WildcardsPassOverDotEntriesAndFollowTheOrderOfNames) {
  disk->put_file("B.DAT", "");
  disk->put_directory("A");
  EXPECT_EQ(find("*.*", pc::attribute::directory), "A");
  EXPECT_EQ(find("*.*", 0), "B.DAT");
  EXPECT_EQ(find("?.DAT", 0), "B.DAT");
  EXPECT_EQ(find("*", 0), "");  // "*" names no extension
}

TEST_P(FindFirstName, APathThatNamesADriveOrDirectoryFindsNothingHere) {
  disk->put_file("B.DAT", "");
  disk->put_directory("SUB");
  for (const char* path : {"C:", "SUB\\", "SUB\\B.DAT", "", "\\"}) EXPECT_EQ(find(path, 0), "") << path;
}

TEST(FindFirstNameOnTheVirtualDisk, HiddenSystemAndVolumeLabelEntriesNeedTheirBits) {
  virt::VirtualMachine vm;
  vm.dos().add_file("HIDDEN.DAT", "", pc::attribute::hidden);
  vm.dos().add_file("SYSTEM.DAT", "", pc::attribute::system);
  vm.dos().add_file("LABEL", "", pc::attribute::volume_label);
  struct Case {
    const char* path;
    uint8_t attribute;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"HIDDEN.DAT", 0, ""},
      {"HIDDEN.DAT", pc::attribute::hidden, "HIDDEN.DAT"},
      {"SYSTEM.DAT", pc::attribute::hidden, ""},
      {"SYSTEM.DAT", pc::attribute::system, "SYSTEM.DAT"},
      {"*.*", 0, ""},
      {"*.*", pc::attribute::directory, ""},  // only "." and ".."
      {"*.*", pc::attribute::volume_label | pc::attribute::hidden, "LABEL"},
      {"LABEL", pc::attribute::hidden | pc::attribute::system | pc::attribute::directory, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    test_support::run_on(vm, [&] { name = rt::find_first_name(c.path, c.attribute); });
    EXPECT_EQ(name, c.expected) << c.path << " " << int(c.attribute);
  }
}

TEST(FindFirstNameOnTheVirtualDisk, ACriticalErrorIsAnEmptyAnswerToo) {
  virt::VirtualMachine vm;
  vm.dos().add_file("BIGPRIME.DAT", "");
  vm.dos().critical_error_next(virt::DosCall::find, 2);
  std::string name = "(not run)";
  EXPECT_EQ(test_support::run_on(vm, [&] { name = rt::find_first_name("BIGPRIME.DAT", 0); }), 0);
  EXPECT_EQ(name, "");
}

}  // namespace
