// Shared by the primetable tests: a scratch directory per test, whole-file
// reads and writes, tables built by hand, so each test states its bytes
// plainly instead of reaching through the tool under test, and the check
// of a thrown Error.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/primetable/error.h"

namespace primetable_test {

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/primetable-test.XXXXXX";
    if (mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory itself.
  const std::string& path() const { return path_; }
  // A path inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names of the entries in the directory, hidden ones included.
  std::set<std::string> entries() const { return entries_of(path_); }
  // The names of the entries in `directory`, hidden ones included.
  static std::set<std::string> entries_of(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      names.insert(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

// Whether the file system of `directory` offers unnamed files (O_TMPFILE),
// which the writer uses so that not even SIGKILL leaves a file behind.
inline bool offers_unnamed_files(const std::string& directory) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

using Bytes = std::vector<unsigned char>;

// The whole contents of `path` (empty when it cannot be read).
inline Bytes read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces the contents of `path` with `bytes`.
inline void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// `cells` as a table file: each cell 4 bytes, least significant first.
inline Bytes cells_to_bytes(const std::vector<int64_t>& cells) {
  Bytes bytes;
  for (int64_t cell : cells)
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<unsigned char>(static_cast<uint64_t>(cell) >> shift));
  return bytes;
}

// The table of every prime below `limit` built with a plain sieve of
// Eratosthenes, independent of the library the tool uses: count, then 3, 5, 7, ...
inline std::vector<int64_t> reference_cells(uint64_t limit) {
  std::vector<bool> composite(limit, false);
  std::vector<int64_t> cells{0};
  for (uint64_t n = 3; n < limit; n += 2) {
    if (composite[n]) continue;
    cells.push_back(static_cast<int64_t>(n));
    for (uint64_t multiple = n * n; multiple < limit; multiple += 2 * n) composite[multiple] = true;
  }
  cells[0] = static_cast<int64_t>(cells.size());
  return cells;
}

// Whether `action` throws the tool's Error with exit status `status` and,
// when one is given, the message `message`; a failure says what came instead.
template <typename Action>
::testing::AssertionResult throws_error(Action action, primetable::ExitStatus status,
                                        const std::optional<std::string>& message = std::nullopt) {
  try {
    action();
  } catch (const primetable::Error& error) {
    if (error.status() != status)
      return ::testing::AssertionFailure()
             << "exit status " << static_cast<int>(error.status()) << " for: " << error.what();
    if (message && error.what() != *message)
      return ::testing::AssertionFailure()
             << "the message is \"" << error.what() << "\", not \"" << *message << "\"";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no error was thrown";
}

}  // namespace primetable_test
