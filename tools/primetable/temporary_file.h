// A table that replaces a file is written into a new file in the directory
// of its final name and put in place only when it is complete, so a reader
// sees the old table or the new one, never a part. Where the file system
// offers it the new file is anonymous (O_TMPFILE): it has no name until the
// finished table is linked in, so no way of dying, kill -9 included, leaves
// anything behind. Elsewhere it is a hidden file beside the final name,
// removed on an error and on every terminating signal (signal_cleanup.h).
#pragma once

#include <sys/stat.h>

#include <string>

namespace primetable {

// How the new file is made.
enum class TemporaryNaming {
  anonymous_if_possible,  // O_TMPFILE, else a hidden named file
  named,                  // always a hidden named file
};

// A new file that becomes `final_path` on commit() and vanishes otherwise.
// At most one hidden (named) file exists at a time in a process.
class TemporaryFile {
 public:
  // Creates the file. It takes the mode and, where this process may give
  // them, the owner and group of `replaced`, the file it is to replace;
  // without one, mode 0666 less the umask. Throws an Error with status
  // `failure` when the file cannot be created.
  TemporaryFile(std::string final_path, const struct stat* replaced,
                TemporaryNaming naming = TemporaryNaming::anonymous_if_possible);
  // Removes the file unless committed.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The descriptor to write the contents through (write-only).
  int fd() const { return fd_; }
  // Whether the file has no name yet (O_TMPFILE).
  bool anonymous() const { return anonymous_; }
  // Puts the file in place as the final path (atomically: rename over an
  // existing file) and closes it. Throws an Error with status `failure`
  // when that fails; the file is then removed.
  void commit();

 private:
  void create_anonymous();
  void create_named();
  // The hidden name for attempt `attempt`: ".NAME.PID.ATTEMPT.tmp" beside the final path.
  std::string hidden_name(int attempt) const;
  void take_attributes(const struct stat* replaced);
  void link_into_place();
  void discard();

  std::string final_path_;
  std::string shown_path_;  // final_path_ as messages show it
  std::string directory_;   // the final path up to its last slash, or empty
  std::string name_;        // the final path's last component
  std::string temp_path_;   // the hidden name, when there is one
  int fd_ = -1;
  bool anonymous_ = false;
};

}  // namespace primetable
