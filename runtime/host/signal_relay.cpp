// The self-pipe trick: the write end is non-blocking, so a flood of signals
// can never stall a handler (a full pipe drops the extra bytes, and one
// byte per kind is all the reader needs). The handler saves errno, as the
// code it interrupted may be looking at it.
#include "runtime/host/signal_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace host {

namespace {

volatile sig_atomic_t relay_write_fd = -1;

void relay_handler(int signal) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (relay_write_fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(relay_write_fd, &byte, 1);
  }
  errno = saved_errno;
}

void set_flags(int fd, int flags) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | flags); }

}  // namespace

SignalRelay::SignalRelay(WindowChanges window_changes) {
  if (relay_write_fd >= 0) throw std::logic_error("only one signal relay at a time");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "signal pipe");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  set_flags(read_fd_, O_NONBLOCK);
  set_flags(write_fd_, O_NONBLOCK);
  relay_write_fd = write_fd_;

  std::vector<int> relayed = {SIGINT, SIGTERM, SIGHUP};
  if (window_changes == WindowChanges::relayed) relayed.push_back(SIGWINCH);
  struct sigaction action {};
  action.sa_handler = relay_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : relayed) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A signal the caller left ignored stays ignored (nohup, a background
    // job): that is the caller's choice. SIGWINCH is ignored by default, so
    // its disposition says nothing of the kind.
    if (signal != SIGWINCH && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
    previous_.emplace_back(signal, old);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old {};
  sigaction(SIGPIPE, &ignore, &old);
  previous_.emplace_back(SIGPIPE, old);
}

SignalRelay::~SignalRelay() {
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) sigaction(it->first, &it->second, nullptr);
  relay_write_fd = -1;
  close(read_fd_);
  close(write_fd_);
}

std::vector<int> SignalRelay::take() {
  std::vector<int> signals;
  unsigned char bytes[64];
  for (;;) {
    const ssize_t count = read(read_fd_, bytes, sizeof bytes);
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) signals.push_back(bytes[i]);
  }
  for (int signal : signals) {
    if ((signal == SIGTERM || signal == SIGHUP) && !terminating_) {
      terminating_ = signal;
      deadline_ = std::chrono::steady_clock::now() + orderly_end_limit;
    }
  }
  return signals;
}

[[noreturn]] void end_by_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace host
