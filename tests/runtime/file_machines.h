// The two machines the file tests run on, behind one small interface: the
// virtual machine with its in-memory disk, and the host machine on a fresh
// temporary directory. A test puts files, runs a program body, and reads
// the files back the same way on both, so one case checks both DOSes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/host/host_dos.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/program.h"
#include "runtime/virtual/virtual_machine.h"
#include "tests/support/program_fixture.h"

namespace file_test {

// Which machine a case runs on.
enum class MachineKind { virtual_machine, host_machine };

inline std::string kind_name(const ::testing::TestParamInfo<MachineKind>& info) {
  return info.param == MachineKind::virtual_machine ? "Virtual" : "Host";
}

class FileMachine {
 public:
  virtual ~FileMachine() = default;
  virtual pc::Machine& machine() = 0;
  // Puts a file called `name` holding `bytes`.
  virtual void put_file(const std::string& name, const std::string& bytes) = 0;
  // Gives `name` the read-only attribute.
  virtual void make_read_only(const std::string& name) = 0;
  // Puts a directory called `name`.
  virtual void put_directory(const std::string& name) = 0;
  // Puts a character device called `name` that reads nothing and takes writes.
  virtual void put_device(const std::string& name) = 0;
  // Makes the next write to `name` (a file the test will open) find the
  // disk full.
  virtual void fill_disk_for(const std::string& name) = 0;
  // The bytes of the file spelt `name`, if there is one.
  virtual std::optional<std::string> contents(const std::string& name) = 0;
  // The names on the disk, without "." and "..".
  virtual std::vector<std::string> names() = 0;

  // Runs `body` as a program on this machine.
  int run(std::function<void()> body) { return test_support::run_on(machine(), std::move(body)); }
};

class VirtualFileMachine : public FileMachine {
 public:
  pc::Machine& machine() override { return vm; }
  void put_file(const std::string& name, const std::string& bytes) override { vm.dos().add_file(name, bytes); }
  void make_read_only(const std::string& name) override {
    vm.dos().add_file(name, vm.dos().file_contents(name).value_or(""),
                      pc::attribute::archive | pc::attribute::read_only);
  }
  void put_directory(const std::string& name) override { vm.dos().add_directory(name); }
  void put_device(const std::string& name) override { vm.dos().add_device(name); }
  void fill_disk_for(const std::string&) override { vm.dos().set_free_bytes(0); }
  std::optional<std::string> contents(const std::string& name) override {
    for (const std::string& spelt : vm.dos().names())
      if (spelt == name) return vm.dos().file_contents(name);
    return std::nullopt;
  }
  std::vector<std::string> names() override { return vm.dos().names(); }

  virt::VirtualMachine vm;
};

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/files-test.XXXXXX";
    if (mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

inline void write_host_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> read_host_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class HostFileMachine : public FileMachine {
 public:
  pc::Machine& machine() override { return host_machine; }
  void put_file(const std::string& name, const std::string& bytes) override { write_host_file(dir / name, bytes); }
  void make_read_only(const std::string& name) override { chmod((dir / name).c_str(), 0444); }
  void put_directory(const std::string& name) override { mkdir((dir / name).c_str(), 0755); }
  void put_device(const std::string& name) override { symlink("/dev/null", (dir / name).c_str()); }
  void fill_disk_for(const std::string& name) override { symlink("/dev/full", (dir / name).c_str()); }
  std::optional<std::string> contents(const std::string& name) override {
    struct stat status;
    if (lstat((dir / name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return read_host_file(dir / name);
  }
  std::vector<std::string> names() override {
    const std::set<std::string> entries = dir.entries();
    return {entries.begin(), entries.end()};
  }

  TempDir dir;
  host::HostMachine host_machine{host::make_host_dos(dir.path()), host::make_host_speaker()};
};

inline std::unique_ptr<FileMachine> make_file_machine(MachineKind kind) {
  if (kind == MachineKind::virtual_machine) return std::make_unique<VirtualFileMachine>();
  return std::make_unique<HostFileMachine>();
}

// A fixture that runs each case on both machines.
class OnBothMachines : public ::testing::TestWithParam<MachineKind> {
 protected:
  void SetUp() override { disk = make_file_machine(GetParam()); }
  int run(std::function<void()> body) { return disk->run(std::move(body)); }
  std::unique_ptr<FileMachine> disk;
};

// The bytes of little-endian int32 cells.
inline std::string cells(std::initializer_list<int32_t> values) {
  std::string bytes;
  for (int32_t value : values)
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
  return bytes;
}

// The 40-byte table of the primes up to 30.
inline std::string example_table() { return cells({10, 3, 5, 7, 11, 13, 17, 19, 23, 29}); }

}  // namespace file_test
