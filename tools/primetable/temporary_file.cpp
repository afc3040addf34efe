// The signal handler may only make async-signal-safe calls, so the path it
// removes is kept in a fixed static buffer, filled before the handler is
// installed and published through a lock-free atomic flag. The handler
// removes the file, puts back the disposition that was there before and
// raises the signal again, so the process ends the way it would have.
// The cleanup signals are blocked while the file is created and the handler
// installed: one that arrives then waits until the handler can remove the
// file, and the handler never removes a file this process did not create.
// The temporary name is the final name hidden behind a dot and made unique
// with the process id and a counter; O_EXCL guards against a leftover file.
#include "tools/primetable/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "tools/primetable/error.h"

namespace primetable {
namespace {

// Signals that end a run and must not leave the temporary file behind.
constexpr std::array cleanup_signals{SIGINT, SIGTERM, SIGHUP};

// Attempts at a fresh temporary name before giving up.
constexpr int name_attempts = 100;

char armed_path[PATH_MAX];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction saved_cleanup_actions[cleanup_signals.size()];
struct sigaction saved_file_size_action;

void remove_and_reraise(int signal_number) {
  if (armed.load()) unlink(armed_path);
  for (std::size_t i = 0; i < cleanup_signals.size(); ++i)
    if (cleanup_signals[i] == signal_number)
      sigaction(signal_number, &saved_cleanup_actions[i], nullptr);
  raise(signal_number);
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : cleanup_signals) sigaddset(&set, signal_number);
  return set;
}

// Holds back the cleanup signals for its lifetime; a pending one arrives when it ends.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    const sigset_t set = cleanup_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Makes the handlers remove `path`; called with the cleanup signals blocked.
void arm(const std::string& path) {
  std::memcpy(armed_path, path.c_str(), path.size() + 1);
  armed.store(true);
  struct sigaction action {};
  action.sa_handler = remove_and_reraise;
  action.sa_mask = cleanup_signal_set();
  for (std::size_t i = 0; i < cleanup_signals.size(); ++i) {
    sigaction(cleanup_signals[i], nullptr, &saved_cleanup_actions[i]);
    // A signal the caller ignores (nohup, a background shell job) stays ignored.
    if (saved_cleanup_actions[i].sa_handler != SIG_IGN)
      sigaction(cleanup_signals[i], &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved_file_size_action);
}

void disarm() {
  for (std::size_t i = 0; i < cleanup_signals.size(); ++i)
    sigaction(cleanup_signals[i], &saved_cleanup_actions[i], nullptr);
  sigaction(SIGXFSZ, &saved_file_size_action, nullptr);
  armed.store(false);
}

// The temporary name for `final_path` at `attempt`: ".NAME.PID.ATTEMPT.tmp" in the same directory.
std::string temporary_name(const std::string& final_path, int attempt) {
  const std::size_t slash = final_path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  return directory + "." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt) +
         ".tmp";
}

}  // namespace

TemporaryFile::TemporaryFile(std::string final_path) : final_path_(std::move(final_path)) {
  if (armed.load()) throw Error(ExitStatus::failure, "a temporary table is already being written");
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    temp_path_ = temporary_name(final_path_, attempt);
    if (temp_path_.size() >= sizeof armed_path)
      throw Error(ExitStatus::failure, final_path_ + ": file name too long");
    CleanupSignalsBlocked blocked;
    fd_ = open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      arm(temp_path_);
      return;
    }
    if (errno != EEXIST)
      throw system_error("cannot create a temporary file beside " + final_path_, errno);
  }
  throw Error(ExitStatus::failure,
              "cannot create a temporary file beside " + final_path_ + ": all names taken");
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) close(fd_);
  if (armed.load()) {
    unlink(temp_path_.c_str());
    disarm();
  }
}

void TemporaryFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw system_error("cannot write " + final_path_, errno);
  if (rename(temp_path_.c_str(), final_path_.c_str()) != 0)
    throw system_error("cannot rename the finished table to " + final_path_, errno);
  // A signal from here on finds no file to remove under the temporary name.
  disarm();
}

}  // namespace primetable
