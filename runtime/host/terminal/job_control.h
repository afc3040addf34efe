// Suspending and resuming as full-screen terminal programs do. The
// terminal is in raw mode, so Ctrl+Z reaches the front end as a key, not as
// a signal; the front end then gives the terminal back and stops the
// process group, as the terminal's own suspend character would (so a
// program started by `make run` stops together with make). SIGTSTP sent
// from elsewhere stops this process alone, after the same hand-back; SIGSTOP
// cannot be caught, so the terminal is only taken back after it. SIGCONT
// (from `fg`, `bg` or kill) is the cue to enter the program's modes again
// and redraw.
//
// The handlers only note the signal and write a byte into the front end's
// wake pipe; the input thread does the rest in ordinary code. A SIGTSTP
// that was ignored when the program started stays ignored, and Ctrl+Z then
// does nothing.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>

#include "runtime/platform/keyboard.h"

namespace host {

class JobControl {
 public:
  // Catches SIGTSTP (unless it is ignored) and SIGCONT; each arrival is
  // noted and a byte is written to `wake_fd` (non-blocking). One at a time.
  explicit JobControl(int wake_fd);
  // Gives back the previous dispositions.
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  // Who stops: the whole process group (the suspend key), or this process.
  enum class Scope : uint8_t { process_group, process };

  // Whether the process may be stopped (SIGTSTP was not ignored).
  bool can_stop() const { return can_stop_; }
  // The suspend key was typed: noted like a SIGTSTP, for the process group.
  void request_stop();
  // The stop asked for since the last call (by SIGTSTP or the key), if any;
  // whether SIGCONT arrived since the last call.
  static std::optional<Scope> take_stop_request();
  static bool take_continued();
  // Stops by SIGTSTP's default action and returns once the process goes on
  // (at once where the system will not stop it: an orphaned process group).
  void stop(Scope scope);

 private:
  bool can_stop_ = false;
  struct sigaction previous_stop_ {};
  struct sigaction previous_continue_ {};
};

// Whether `key` is the suspend key, Ctrl+Z (no Shift or Alt).
bool is_suspend_key(const pc::KeyEvent& key);

}  // namespace host
