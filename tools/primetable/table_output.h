// Where a table goes. -o may name a new file, a file to replace, a device,
// a FIFO, a link to any of these, or "-" for standard output, and each is
// treated the way users of cp, install and sort -o expect:
//  - a regular file is replaced whole through a TemporaryFile (the old
//    table stays until the new one is complete) and keeps its mode and,
//    where this process may keep them, its owner and group;
//  - a symbolic link to a regular file is written through: its target is
//    replaced and the link stays; a dangling link is refused rather than
//    followed to create a file somewhere else;
//  - anything else (a device such as /dev/null, a FIFO, /dev/stdout or
//    /dev/fd/N) is opened and written as it stands, never replaced;
//  - "-" is the standard output this process was given.
// A target that takes writes at any offset (a file, a disk, /dev/null)
// receives the table's slices from several threads at once (pwrite); a
// pipe, a terminal or an appending descriptor receives them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/primetable/temporary_file.h"

namespace primetable {

// The -o value that means standard output.
inline constexpr const char* standard_output_name = "-";

// An open target for one table.
class TableOutput {
 public:
  // Opens the target `path` ("-" for standard output). Throws an Error with
  // status `failure` when it cannot be written.
  explicit TableOutput(const std::string& path);
  // Closes what it opened; a replacement that was not committed vanishes.
  ~TableOutput();
  TableOutput(const TableOutput&) = delete;
  TableOutput& operator=(const TableOutput&) = delete;

  // The target as messages name it: the quoted path, or "standard output".
  const std::string& name() const { return name_; }
  // Whether bytes may be written at any offset, from several threads at once.
  bool positional() const { return positional_; }
  // Whether the table goes to this process's standard output (or the same
  // file or pipe), so the summary line belongs on standard error.
  bool shares_standard_output() const { return shares_standard_output_; }
  // Sets aside `bytes` for a replacement file, so a full disk or a file-size
  // limit fails now rather than after the work; elsewhere it does nothing.
  void reserve(uint64_t bytes);
  // Writes `size` bytes at `offset` from the start of the table. A target
  // that is not positional must receive its offsets in order. Safe to call
  // from several threads at once on a positional target.
  void write_at(uint64_t offset, const unsigned char* data, std::size_t size);
  // Completes the table of `bytes` bytes: a replacement is put in place, a
  // descriptor is left positioned after the table. Throws on failure.
  void commit(uint64_t bytes);

 private:
  void open_directly(const std::string& path, bool append);
  void use_descriptor(int fd);

  std::string name_;
  std::optional<TemporaryFile> replacement_;
  int fd_ = -1;
  bool owns_fd_ = false;
  bool positional_ = false;
  uint64_t base_ = 0;  // the offset of the table in a descriptor written as it stands
  bool shares_standard_output_ = false;
};

}  // namespace primetable
