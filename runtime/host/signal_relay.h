// Signals as interrupt sources. A signal handler may do almost nothing, so
// the relay's handlers only write the signal's number into a pipe; the front
// end's input thread, which already waits on stdin with poll(), waits on the
// pipe too and acts in ordinary code: SIGINT is the PC's Ctrl+Break,
// SIGTERM and SIGHUP ask for an orderly end (the break request, so files are
// closed) and end the process by the same signal once the program is done,
// so the shell sees the usual 128 + signal status.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

namespace host {

// How long an orderly end after SIGTERM or SIGHUP may take before the
// process is ended by force. A break request is acted on at the program's
// next console write, which a one-second pause (a find's announcement) can
// hold back for up to a second, and the queued tones still play out after
// it; three seconds leave room for both on a busy machine.
constexpr std::chrono::milliseconds orderly_end_limit{3000};

class SignalRelay {
 public:
  // Whether SIGWINCH (the terminal's size changed) is relayed too.
  enum class WindowChanges : uint8_t { ignored, relayed };

  // Catches SIGINT, SIGTERM and SIGHUP (and SIGWINCH when asked) and ignores
  // SIGPIPE, keeping the previous dispositions; of the first three, one that
  // is ignored already stays ignored. One relay at a time. Throws
  // std::system_error when it cannot make its pipe.
  explicit SignalRelay(WindowChanges window_changes);
  // Restores the previous dispositions.
  ~SignalRelay();
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  // The pipe's read end: readable when signals have arrived.
  int fd() const { return read_fd_; }
  // The signals that arrived since the last call, oldest first (no wait).
  // Notes the first SIGTERM or SIGHUP as the terminating signal and starts
  // the clock of the orderly end.
  std::vector<int> take();

  // The first SIGTERM or SIGHUP taken, if any.
  std::optional<int> terminating_signal() const { return terminating_; }
  // When the orderly end runs out of time (only with a terminating signal).
  std::chrono::steady_clock::time_point orderly_end_deadline() const { return deadline_; }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::vector<std::pair<int, struct sigaction>> previous_;
  std::optional<int> terminating_;
  std::chrono::steady_clock::time_point deadline_{};
};

// Ends the process by `signal` with its default action (the shell reports
// 128 + signal); falls back to _exit(128 + signal). Async-signal-safe.
[[noreturn]] void end_by_signal(int signal);

}  // namespace host
