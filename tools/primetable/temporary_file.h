// A table is written to a temporary file in the directory of its final
// name and renamed over that name only when it is complete, so a reader
// sees the old table or the new one, never a part. Until then the
// temporary file is removed on every way out: an error (the destructor),
// and SIGINT, SIGTERM or SIGHUP (a handler that removes it and lets the
// signal end the process). SIGXFSZ is ignored meanwhile, so a file-size
// limit fails the write with an error instead of killing the process.
#pragma once

#include <string>

namespace primetable {

// A file beside `final_path` that becomes `final_path` on commit() and is
// removed otherwise. At most one exists at a time in a process.
class TemporaryFile {
 public:
  // Creates the temporary file (mode 0666 less the umask) and arms the
  // signal cleanup. Throws an Error with status `failure` when it cannot.
  explicit TemporaryFile(std::string final_path);
  // Removes the file unless committed, and restores the signal dispositions.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The descriptor to write the contents through (write-only).
  int fd() const { return fd_; }
  // The temporary file's own path.
  const std::string& path() const { return temp_path_; }
  // Closes the file and renames it onto the final path. Throws an Error
  // with status `failure` when either fails; the file is then removed.
  void commit();

 private:
  std::string final_path_;
  std::string temp_path_;
  int fd_ = -1;
};

}  // namespace primetable
