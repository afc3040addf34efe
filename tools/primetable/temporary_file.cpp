// An O_TMPFILE file is linked in through its /proc/self/fd entry
// (linkat with AT_SYMLINK_FOLLOW, the way open(2) documents), which needs
// no privilege; where /proc is missing the named file is used from the
// start, so a finished table never finds itself without a way in. At
// commit the file is linked straight to the final name when that is free;
// when a file is there already it is linked under a hidden name and renamed
// over it, with the terminating signals held back for those two calls, so
// a signal ends the process only once the new table is in place.
// The hidden name is the final name behind a dot, made unique with the
// process id and a counter; O_EXCL guards against a leftover file.
#include "tools/primetable/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/primetable/error.h"
#include "tools/primetable/quoting.h"
#include "tools/primetable/signal_cleanup.h"

namespace primetable {
namespace {

// Attempts at a fresh hidden name before giving up.
constexpr int name_attempts = 100;

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

TemporaryFile::TemporaryFile(std::string final_path, const struct stat* replaced,
                             TemporaryNaming naming)
    : final_path_(std::move(final_path)), shown_path_(quote_name(final_path_)) {
  const std::size_t slash = final_path_.rfind('/');
  directory_ = slash == std::string::npos ? "" : final_path_.substr(0, slash + 1);
  name_ = final_path_.substr(directory_.size());
  if (naming == TemporaryNaming::anonymous_if_possible) create_anonymous();
  if (fd_ < 0) create_named();
  try {
    take_attributes(replaced);
  } catch (...) {
    discard();
    throw;
  }
}

void TemporaryFile::create_anonymous() {
  fd_ = open(directory_.empty() ? "." : directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) return;  // not offered here: the named file reports any real problem
  if (access(descriptor_path(fd_).c_str(), F_OK) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  anonymous_ = true;
}

void TemporaryFile::create_named() {
  if (file_guarded())
    throw Error(ExitStatus::failure, "a temporary table is already being written");
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    temp_path_ = hidden_name(attempt);
    TerminatingSignalsBlocked blocked;
    fd_ = open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      try {
        guard_file(temp_path_);
      } catch (...) {
        close(fd_);
        unlink(temp_path_.c_str());
        fd_ = -1;
        throw;
      }
      return;
    }
    if (errno != EEXIST)
      throw system_error("cannot create a temporary file beside " + shown_path_, errno);
  }
  throw Error(ExitStatus::failure,
              "cannot create a temporary file beside " + shown_path_ + ": all names taken");
}

std::string TemporaryFile::hidden_name(int attempt) const {
  return directory_ + "." + name_ + "." + std::to_string(getpid()) + "." +
         std::to_string(attempt) + ".tmp";
}

void TemporaryFile::take_attributes(const struct stat* replaced) {
  if (replaced == nullptr) return;
  // The owner first: a change of owner clears the set-id bits that fchmod then sets.
  if (replaced->st_uid != geteuid() || replaced->st_gid != getegid())
    (void)!fchown(fd_, replaced->st_uid, replaced->st_gid);  // kept where this process may
  if (fchmod(fd_, replaced->st_mode & 07777) != 0)
    throw system_error("cannot give the new table the mode of " + shown_path_, errno);
}

TemporaryFile::~TemporaryFile() { discard(); }

void TemporaryFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty() && file_guarded()) {
    unlink(temp_path_.c_str());
    release_file();
  }
  temp_path_.clear();
}

void TemporaryFile::link_into_place() {
  const std::string source = descriptor_path(fd_);
  TerminatingSignalsBlocked blocked;
  if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, final_path_.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return;
  if (errno != EEXIST)
    throw system_error("cannot link the finished table to " + shown_path_, errno);
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    const std::string hidden = hidden_name(attempt);
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      throw system_error("cannot link the finished table beside " + shown_path_, errno);
    }
    if (rename(hidden.c_str(), final_path_.c_str()) == 0) return;
    const int rename_errno = errno;
    unlink(hidden.c_str());
    throw system_error("cannot rename the finished table to " + shown_path_, rename_errno);
  }
  throw Error(ExitStatus::failure,
              "cannot link the finished table beside " + shown_path_ + ": all names taken");
}

void TemporaryFile::commit() {
  const int fd = fd_;
  if (anonymous_) {
    link_into_place();  // needs the descriptor, so the close comes after
    fd_ = -1;
    if (close(fd) != 0) throw system_error("cannot write " + shown_path_, errno);
    return;
  }
  // A named file is closed first, so a late write error (NFS reports them
  // at close) keeps the old table; the destructor then removes the file.
  fd_ = -1;
  if (close(fd) != 0) throw system_error("cannot write " + shown_path_, errno);
  if (rename(temp_path_.c_str(), final_path_.c_str()) != 0)
    throw system_error("cannot rename the finished table to " + shown_path_, errno);
  // A signal from here on finds no file to remove under the hidden name.
  release_file();
  temp_path_.clear();
}

}  // namespace primetable
