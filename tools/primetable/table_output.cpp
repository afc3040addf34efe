// What a path names is found out with lstat and stat before anything is
// opened. /dev/stdout and /dev/fd/N are links into /proc, to whatever the
// descriptor is; even when that is a regular file it belongs to whoever
// opened it (perhaps with >>), so it is opened as it stands, appending,
// rather than replaced. A descriptor written as it stands is positional
// when it can seek and does not append; the table then starts at its
// current offset, as it would with write(), and the offset is left after
// the table, so a shell's following output lands behind it.
#include "tools/primetable/table_output.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "tools/primetable/error.h"
#include "tools/primetable/quoting.h"

namespace primetable {
namespace {

// Links followed before a chain is taken for a loop (the kernel's own limit).
constexpr int max_link_hops = 40;

// The directory part of `path`: everything before its last slash.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the chain of symbolic links at `path` passes through /proc, as
// /dev/stdout and /dev/fd/N do: then it ends at an open descriptor.
bool names_an_open_descriptor(const std::string& path) {
  std::string link = path;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat status;
    if (lstat(link.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    const std::string directory = directory_of(link);
    struct statfs file_system;
    if (statfs(directory.c_str(), &file_system) == 0 && file_system.f_type == PROC_SUPER_MAGIC)
      return true;
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    link = target[0] == '/' ? std::string(target) : directory + "/" + target;
  }
  return false;
}

// Whether `target` is the file or pipe on standard output (a terminal or
// /dev/null on both sides mixes nothing, so devices do not count).
bool is_standard_output(const struct stat& target) {
  struct stat output;
  return !S_ISCHR(target.st_mode) && fstat(STDOUT_FILENO, &output) == 0 &&
         output.st_dev == target.st_dev && output.st_ino == target.st_ino;
}

}  // namespace

TableOutput::TableOutput(const std::string& path) {
  if (path == standard_output_name) {
    name_ = "standard output";
    shares_standard_output_ = true;
    use_descriptor(STDOUT_FILENO);
    return;
  }
  name_ = quote_name(path);
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) throw system_error("cannot write " + name_, errno);
    replacement_.emplace(path, nullptr);
    fd_ = replacement_->fd();
    positional_ = true;
    return;
  }
  std::string replaced_path = path;
  if (S_ISLNK(status.st_mode)) {
    if (stat(path.c_str(), &status) != 0) {
      if (errno == ENOENT)
        throw Error(ExitStatus::failure,
                    "cannot write " + name_ + ": a symbolic link to a file that does not exist");
      throw system_error("cannot write " + name_, errno);
    }
    if (names_an_open_descriptor(path)) {
      shares_standard_output_ = is_standard_output(status);
      open_directly(path, S_ISREG(status.st_mode));
      return;
    }
    if (S_ISREG(status.st_mode)) {
      const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                                 &std::free);
      if (!resolved) throw system_error("cannot write " + name_, errno);
      replaced_path = resolved.get();
    }
  }
  if (S_ISDIR(status.st_mode)) throw system_error("cannot write " + name_, EISDIR);
  shares_standard_output_ = is_standard_output(status);
  if (!S_ISREG(status.st_mode)) {
    open_directly(path, false);
    return;
  }
  replacement_.emplace(replaced_path, &status);
  fd_ = replacement_->fd();
  positional_ = true;
}

TableOutput::~TableOutput() {
  if (owns_fd_) close(fd_);
}

void TableOutput::open_directly(const std::string& path, bool append) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
  if (fd < 0) throw system_error("cannot write " + name_, errno);
  try {
    use_descriptor(fd);
  } catch (...) {
    close(fd);  // the constructor fails, so no destructor will
    throw;
  }
  owns_fd_ = true;
}

void TableOutput::use_descriptor(int fd) {
  fd_ = fd;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) throw system_error("cannot write " + name_, errno);
  const off_t offset = (flags & O_APPEND) ? -1 : lseek(fd, 0, SEEK_CUR);
  positional_ = offset >= 0;
  base_ = positional_ ? static_cast<uint64_t>(offset) : 0;
}

void TableOutput::reserve(uint64_t bytes) {
  if (!replacement_) return;
  if (fallocate(fd_, 0, 0, static_cast<off_t>(bytes)) == 0) return;
  // A file system without fallocate simply finds out while writing.
  if (errno != EOPNOTSUPP && errno != ENOSYS) throw system_error("cannot write " + name_, errno);
}

void TableOutput::write_at(uint64_t offset, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = positional_
                                ? pwrite(fd_, data, size, static_cast<off_t>(base_ + offset))
                                : write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw system_error("cannot write " + name_, written == 0 ? ENOSPC : errno);
    data += written;
    offset += static_cast<uint64_t>(written);
    size -= static_cast<std::size_t>(written);
  }
}

void TableOutput::commit(uint64_t bytes) {
  if (replacement_) {
    replacement_->commit();
    return;
  }
  if (positional_ && lseek(fd_, static_cast<off_t>(base_ + bytes), SEEK_SET) < 0)
    throw system_error("cannot write " + name_, errno);
  if (!owns_fd_) return;
  owns_fd_ = false;
  if (close(fd_) != 0) throw system_error("cannot write " + name_, errno);
}

}  // namespace primetable
