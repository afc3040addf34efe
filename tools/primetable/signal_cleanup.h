// A named temporary file must not outlive its process, however that ends.
// An error removes it in the ordinary way; for signals, a handler on every
// catchable signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXCPU, the real-time
// signals, the faults...) removes it and lets the signal end the process
// the way it would have. A signal the caller left ignored (nohup, a
// background job) stays ignored. Only SIGKILL cannot be caught: against it
// only a file without a name helps (see temporary_file.h).
#pragma once

#include <signal.h>

#include <string>

namespace primetable {

// Holds back every terminating signal in this thread for its lifetime; one
// that arrives meanwhile is delivered when it ends.
class TerminatingSignalsBlocked {
 public:
  TerminatingSignalsBlocked();
  ~TerminatingSignalsBlocked();
  TerminatingSignalsBlocked(const TerminatingSignalsBlocked&) = delete;
  TerminatingSignalsBlocked& operator=(const TerminatingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Makes a terminating signal remove `path` before it ends the process.
// Call it with the signals blocked, right after creating the file, so that
// no signal finds the file unguarded. At most one path is guarded at a time.
void guard_file(const std::string& path);
// Puts back the dispositions guard_file replaced; the file is no longer removed.
void release_file();
// Whether a file is guarded now.
bool file_guarded();

// Ignores SIGXFSZ for its lifetime, so a write past the file-size limit
// fails with an error (EFBIG) that is reported, instead of ending the process.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_;
};

}  // namespace primetable
