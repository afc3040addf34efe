// The handler may only make async-signal-safe calls, so the path it removes
// is kept in a fixed static buffer, filled before the handlers are
// installed and published through a lock-free atomic flag. The handler
// removes the file, puts back the disposition that was there before and
// raises the signal again; the signal is blocked while its handler runs, so
// it is delivered with the old disposition as soon as the handler returns
// (a fault such as SIGSEGV would recur anyway). SIGXFSZ is left out of the
// set: the writer ignores it to get EFBIG instead.
#include "tools/primetable/signal_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "tools/primetable/error.h"

namespace primetable {
namespace {

// The catchable signals whose default action ends the process, SIGXFSZ aside.
std::vector<int> terminating_signals() {
  std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                           SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    signals.push_back(signal_number);
  return signals;
}

sigset_t terminating_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : terminating_signals()) sigaddset(&set, signal_number);
  return set;
}

char guarded_path[PATH_MAX];
std::atomic<bool> guarded{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The dispositions guard_file found, by signal number; read by the handler.
struct sigaction saved_actions[_NSIG];
// Which signals guard_file gave the handler (the rest were ignored by the caller).
bool handled[_NSIG];

void remove_and_reraise(int signal_number) {
  if (guarded.load()) unlink(guarded_path);
  sigaction(signal_number, &saved_actions[signal_number], nullptr);
  raise(signal_number);
}

}  // namespace

TerminatingSignalsBlocked::TerminatingSignalsBlocked() {
  const sigset_t set = terminating_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

TerminatingSignalsBlocked::~TerminatingSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void guard_file(const std::string& path) {
  if (path.size() >= sizeof guarded_path)
    throw Error(ExitStatus::failure, "the temporary file name is too long");
  std::memcpy(guarded_path, path.c_str(), path.size() + 1);
  guarded.store(true);
  struct sigaction action {};
  action.sa_handler = remove_and_reraise;
  action.sa_mask = terminating_signal_set();
  for (int signal_number : terminating_signals()) {
    sigaction(signal_number, nullptr, &saved_actions[signal_number]);
    handled[signal_number] = saved_actions[signal_number].sa_handler != SIG_IGN;
    if (handled[signal_number]) sigaction(signal_number, &action, nullptr);
  }
}

void release_file() {
  for (int signal_number : terminating_signals())
    if (handled[signal_number]) sigaction(signal_number, &saved_actions[signal_number], nullptr);
  guarded.store(false);
}

bool file_guarded() { return guarded.load(); }

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &saved_, nullptr); }

}  // namespace primetable
