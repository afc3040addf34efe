// The emergency record is static: a signal handler can reach nothing else.
// It is filled before the crash handlers are installed and marked armed
// last, so a handler sees either nothing or a complete record. The mark is
// a lock-free atomic, not a volatile flag: the record is also restored from
// the input thread (a forced end) and changed while armed (the restore
// text), so the stores around the mark must stay on their side of it for
// other threads and for the compiler, and only one of two threads that
// restore at once may write.
#include "runtime/host/terminal/terminal_modes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "runtime/host/signal_relay.h"

namespace host {

namespace {

// The signals whose default action ends the process with a core dump; the
// handler restores the modes and ends the process by the same signal.
constexpr std::array<int, 9> crash_signals = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT,
                                              SIGQUIT, SIGSYS, SIGXCPU, SIGXFSZ};

struct EmergencyRecord {
  std::atomic<bool> armed{false};
  int input_fd = -1;
  int output_fd = -1;
  struct termios modes {};
  char text[256] = {};
  size_t length = 0;
  std::array<struct sigaction, crash_signals.size()> previous{};
  std::array<bool, crash_signals.size()> installed{};
};

EmergencyRecord emergency;
static_assert(std::atomic<bool>::is_always_lock_free, "the crash handler reads the mark");

void crash_handler(int signal) {
  TerminalModes::restore_now();
  end_by_signal(signal);
}

bool ignored(const struct sigaction& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

// Installs the crash handler on each crash signal that is not ignored: an
// ignored one stays ignored (the host DOS ignores SIGXFSZ so that a size
// limit makes a write short; a shell starts a background job with SIGQUIT
// ignored).
void install_crash_handlers() {
  struct sigaction action {};
  action.sa_handler = crash_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < crash_signals.size(); ++i) {
    sigaction(crash_signals[i], nullptr, &emergency.previous[i]);
    emergency.installed[i] = !ignored(emergency.previous[i]);
    if (emergency.installed[i]) sigaction(crash_signals[i], &action, nullptr);
  }
}

// Gives back the handlers that install_crash_handlers replaced.
void give_back_crash_handlers() {
  for (size_t i = 0; i < crash_signals.size(); ++i)
    if (emergency.installed[i]) sigaction(crash_signals[i], &emergency.previous[i], nullptr);
  emergency.installed = {};
}

}  // namespace

TerminalModes::~TerminalModes() {
  if (raw_) restore();
}

std::string TerminalModes::enter_raw(int input_fd, int output_fd) {
  struct termios modes {};
  if (tcgetattr(input_fd, &modes) != 0) return std::string("cannot read the terminal's modes: ") + std::strerror(errno);
  struct termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  emergency.armed = false;
  emergency.input_fd = input_fd;
  emergency.output_fd = output_fd;
  emergency.modes = modes;
  install_crash_handlers();

  // TCSANOW keeps what was typed ahead; the program reads it as keys.
  if (tcsetattr(input_fd, TCSANOW, &raw) != 0) {
    const std::string problem = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    give_back_crash_handlers();
    return problem;
  }
  input_fd_ = input_fd;
  saved_ = modes;
  raw_modes_ = raw;
  raw_ = true;
  emergency.armed = true;
  return {};
}

void TerminalModes::set_restore_text(std::string_view text) {
  const bool was_armed = emergency.armed.exchange(false);
  emergency.length = std::min(text.size(), sizeof emergency.text - 1);
  std::memcpy(emergency.text, text.data(), emergency.length);
  emergency.armed = was_armed;
}

void TerminalModes::restore() {
  if (!raw_) return;
  emergency.armed = false;
  give_back_crash_handlers();
  tcsetattr(input_fd_, TCSADRAIN, &saved_);
  raw_ = false;
}

void TerminalModes::leave() {
  if (!raw_) return;
  emergency.armed = false;
  tcsetattr(input_fd_, TCSADRAIN, &saved_);
}

void TerminalModes::enter_again() {
  if (!raw_) return;
  tcsetattr(input_fd_, TCSANOW, &raw_modes_);
  emergency.armed = true;
}

void TerminalModes::restore_now() {
  if (!emergency.armed.exchange(false)) return;
  size_t written = 0;
  while (written < emergency.length) {
    const ssize_t count = write(emergency.output_fd, emergency.text + written, emergency.length - written);
    if (count <= 0 && errno != EINTR) break;
    if (count > 0) written += static_cast<size_t>(count);
  }
  tcsetattr(emergency.input_fd, TCSANOW, &emergency.modes);
}

}  // namespace host
