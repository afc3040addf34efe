// The terminal's modes while the PC owns it, and their restoration on every
// way out. The normal way out restores in ordinary code; a crash (a signal
// whose default action dumps core: SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGQUIT, SIGSYS, SIGXCPU, SIGXFSZ, unless it is ignored)
// restores from the signal handler with a byte string and a termios record prepared in advance, because write() and
// tcsetattr() are all a handler may call; the signal is then raised again
// with its default action, so the crash still ends the process as a crash.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace host {

class TerminalModes {
 public:
  TerminalModes() = default;
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Saves the modes of the terminal on `input_fd` and switches it to raw
  // input (no echo, no line editing, no signals from keys, no flow control,
  // no output processing); arms the crash handlers. Returns why it could not
  // (empty on success); nothing is changed then.
  std::string enter_raw(int input_fd, int output_fd);
  // What any restoration writes to the terminal before its modes are put
  // back (at most 255 bytes).
  void set_restore_text(std::string_view text);
  // The normal way out: disarms the crash handlers and puts the saved modes
  // back once the output written so far has been sent. Writes nothing.
  void restore();
  // For a stop: puts the saved modes back once the output written so far
  // has been sent, and disarms the emergency restore; enter_again() then
  // switches to the raw modes again (and re-arms it). Both keep the modes
  // saved at enter_raw(), which the end restores.
  void leave();
  void enter_again();

  // The emergency way out, async-signal-safe: writes the restore text and
  // puts the saved modes back, if the modes are still changed.
  static void restore_now();

 private:
  bool raw_ = false;
  int input_fd_ = -1;
  struct termios saved_ {};
  struct termios raw_modes_ {};
};

}  // namespace host
