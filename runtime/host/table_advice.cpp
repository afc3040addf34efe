// Only what a glance can see is looked at: the length against the count in
// cell 1, a whole number of cells, and 3 in cell 2. The full check of every
// prime is primetable --check's work, which the advice names.
#include "runtime/host/table_advice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "runtime/host/host_dos_names.h"
#include "runtime/table.h"

namespace host {

namespace {

constexpr std::string_view write_table = "write a prime table with: primetable --below 100000000";

// The host spelling of the table's name in the current directory, if the
// table exists.
std::optional<std::string> table_name(int directory_fd) {
  int error = 0;
  return resolve_dos_name(directory_fd, rt::table::file_name, error);
}

int open_current_directory() { return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The little-endian int32 of a cell's bytes.
int32_t decode_cell(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                              uint32_t{bytes[3]} << 24);
}

// The advice on the regular file `name` of `size` bytes whose first cells
// are `head` (as many of its first 8 bytes as it has).
std::string advice_on(const std::string& name, uint64_t size, const uint8_t* head, bool created) {
  const std::string check_or_write =
      "check it with: primetable --check " + name + ", or write a new one with: primetable --below 100000000";
  if (size == 0)
    return created ? name + " was missing, so an empty one was made; " + std::string(write_table)
                   : name + " is empty; " + std::string(write_table);
  const uint64_t cells = size / rt::table::cell_bytes;
  if (cells == 0) return name + " is too short to hold even its count; " + std::string(write_table);
  const int32_t count = decode_cell(head);
  if (count != static_cast<int64_t>(cells))
    return name + " says it holds " + std::to_string(count) + " cells, but it holds " + std::to_string(cells) + "; " +
           check_or_write;
  if (cells >= 2 && decode_cell(head + rt::table::cell_bytes) != 3)
    return name + " does not begin with the prime 3; " + check_or_write;
  if (size % rt::table::cell_bytes != 0)
    return name + " is cut short: its " + std::to_string(size) + " bytes are not a whole number of 4-byte cells; " +
           check_or_write;
  if (cells < 2) return name + " holds its count but no prime; " + std::string(write_table);
  return {};
}

}  // namespace

TableAdvice::TableAdvice() {
  const int directory_fd = open_current_directory();
  existed_before_ = directory_fd >= 0 && table_name(directory_fd).has_value();
  if (directory_fd >= 0) close(directory_fd);
}

std::string TableAdvice::after_run() const {
  const int directory_fd = open_current_directory();
  if (directory_fd < 0) return {};
  std::string advice;
  if (const std::optional<std::string> name = table_name(directory_fd)) {
    const int fd = openat(directory_fd, name->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      uint8_t head[2 * rt::table::cell_bytes] = {};
      if (pread(fd, head, sizeof head, 0) >= 0)
        advice = advice_on(*name, static_cast<uint64_t>(status.st_size), head, !existed_before_);
    }
    if (fd >= 0) close(fd);
  }
  close(directory_fd);
  return advice;
}

}  // namespace host
