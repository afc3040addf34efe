// The stop itself: raise() sends SIGTSTP to the calling thread, which acts
// on it (stopping the whole process) before raise() returns, so nothing
// runs on between the hand-back and the stop. For the process group the
// others are sent SIGTSTP first while this process ignores it, so that the
// process is not stopped a second time by its own copy after it goes on.
#include "runtime/host/terminal/job_control.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {

namespace {

// 0: none; else 1 + the JobControl::Scope asked for.
std::atomic<int> stop_requested{0};
std::atomic<bool> continued{false};
int wake_fd_for_handlers = -1;

void wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(wake_fd_for_handlers, &byte, 1);
}

void note_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGTSTP)
    stop_requested.store(1 + static_cast<int>(JobControl::Scope::process));
  else
    continued.store(true);
  wake();
  errno = saved_errno;
}

struct sigaction noting_action() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return action;
}

void set_disposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

JobControl::JobControl(int wake_fd) {
  wake_fd_for_handlers = wake_fd;
  stop_requested = 0;
  continued = false;
  const struct sigaction action = noting_action();
  sigaction(SIGTSTP, nullptr, &previous_stop_);
  can_stop_ = (previous_stop_.sa_flags & SA_SIGINFO) || previous_stop_.sa_handler != SIG_IGN;
  if (can_stop_) sigaction(SIGTSTP, &action, nullptr);
  sigaction(SIGCONT, &action, &previous_continue_);
}

JobControl::~JobControl() {
  if (can_stop_) sigaction(SIGTSTP, &previous_stop_, nullptr);
  sigaction(SIGCONT, &previous_continue_, nullptr);
}

void JobControl::request_stop() {
  if (!can_stop_) return;
  stop_requested.store(1 + static_cast<int>(Scope::process_group));
  wake();
}

std::optional<JobControl::Scope> JobControl::take_stop_request() {
  const int requested = stop_requested.exchange(0);
  if (requested == 0) return std::nullopt;
  return static_cast<Scope>(requested - 1);
}

bool JobControl::take_continued() { return continued.exchange(false); }

void JobControl::stop(Scope scope) {
  if (!can_stop_) return;
  sigset_t tstp, previous_mask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, &previous_mask);
  if (scope == Scope::process_group) {
    set_disposition(SIGTSTP, SIG_IGN);
    kill(0, SIGTSTP);
  }
  set_disposition(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  const struct sigaction action = noting_action();
  sigaction(SIGTSTP, &action, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  stop_requested = 0;
}

bool is_suspend_key(const pc::KeyEvent& key) {
  constexpr uint8_t held = pc::shift::left_shift | pc::shift::right_shift | pc::shift::ctrl | pc::shift::alt;
  constexpr uint8_t z_key = 0x2C;
  return key.character == 0x1A && key.scan_code == z_key && (key.shift_state & held) == pc::shift::ctrl;
}

}  // namespace host
