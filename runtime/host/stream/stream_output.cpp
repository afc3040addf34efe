// One lock guards the buffer and the writes, so that lines from the
// program's thread, the writer thread and a forced end on the input thread
// never tear one another.
#include "runtime/host/stream/stream_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

StreamOutput::StreamOutput(int fd, std::function<void()> on_lost) : fd_(fd), on_lost_(std::move(on_lost)) {}

StreamOutput::~StreamOutput() { stop(); }

void StreamOutput::start() {
  if (writer_.joinable()) return;
  stopping_ = false;
  writer_ = std::thread([this] { run_writer(); });
}

void StreamOutput::stop() {
  {
    std::lock_guard guard(lock_);
    // Set under the lock, so the writer cannot test the flag, miss the notify and then sleep for
    // good, which would hang the join.
    stopping_ = true;
  }
  held_or_stopped_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void StreamOutput::add_line(std::string_view line) {
  bool lost = false;
  bool first_held = false;
  {
    std::lock_guard guard(lock_);
    if (state_ != State::open) return;
    first_held = held_.empty();
    // Only a line that enters an empty buffer starts the clock and wakes the writer; one added 30
    // ms later shares that deadline and waits about 20 ms.
    if (first_held) held_since_ = std::chrono::steady_clock::now();
    held_ += line;
    held_ += '\n';
    if (held_.size() >= buffer_limit) lost = write_locked();
  }
  if (first_held) held_or_stopped_.notify_one();
  report_if(lost);
}

void StreamOutput::write_held() {
  bool lost = false;
  {
    std::lock_guard guard(lock_);
    lost = write_locked();
  }
  report_if(lost);
}

void StreamOutput::write_held_within(std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  std::unique_lock guard(lock_, std::defer_lock);
  // A std::mutex has no timed lock, so this tries about once a millisecond until the patience runs
  // out.
  while (!guard.try_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  write_locked();
}

void StreamOutput::run_writer() {
  std::unique_lock guard(lock_);
  while (!stopping_) {
    if (held_.empty()) {
      // A wake-up only goes round the loop again, so a spurious one, or a buffer emptied meanwhile
      // by another thread, does no harm.
      held_or_stopped_.wait(guard);
    } else if (const auto due = held_since_ + held_limit; std::chrono::steady_clock::now() < due) {
      held_or_stopped_.wait_until(guard, due);
    } else if (write_locked()) {
      // The callback runs unlocked, so it may call back into this object without deadlock.
      guard.unlock();
      report_if(true);
      guard.lock();
    }
  }
}

bool StreamOutput::write_locked() {
  std::string_view left = held_;
  while (!left.empty() && state_ == State::open) {
    const ssize_t count = write(fd_, left.data(), left.size());
    if (count > 0) {
      // A write may take only part: if 4096 of 5000 bytes go out, the last 904 go round again.
      left.remove_prefix(static_cast<size_t>(count));
    } else if (count < 0 && errno == EAGAIN) {
      pollfd writable{fd_, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else if (count < 0 && errno != EINTR) {
      // Stored before state_, so a thread that sees the state leave open also finds the errno.
      error_ = errno;
      state_ = errno == EPIPE ? State::reader_gone : State::failed;
      held_.clear();
      return true;
    }
  }
  held_.clear();
  return false;
}

void StreamOutput::report_if(bool lost) {
  if (lost && on_lost_) on_lost_();
}

}  // namespace host
