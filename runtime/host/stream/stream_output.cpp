// One lock guards the buffer and the writes, so that a forced end on the
// input thread can write what is held without tearing a line the program's
// thread is writing.
#include "runtime/host/stream/stream_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace host {

StreamOutput::StreamOutput(int fd, std::function<void()> on_lost) : fd_(fd), on_lost_(std::move(on_lost)) {}

void StreamOutput::add_line(std::string_view line) {
  bool lost = false;
  {
    std::lock_guard guard(lock_);
    if (state_ != State::open) return;
    if (held_.empty()) held_since_ = std::chrono::steady_clock::now();
    held_ += line;
    held_ += '\n';
    if (held_.size() >= buffer_limit) lost = write_locked();
  }
  report_if(lost);
}

void StreamOutput::write_if_due() {
  bool lost = false;
  {
    std::lock_guard guard(lock_);
    if (held_.empty() || std::chrono::steady_clock::now() - held_since_ < held_limit) return;
    lost = write_locked();
  }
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
  while (!guard.try_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  write_locked();
}

bool StreamOutput::write_locked() {
  std::string_view left = held_;
  while (!left.empty() && state_ == State::open) {
    const ssize_t count = write(fd_, left.data(), left.size());
    if (count > 0) {
      left.remove_prefix(static_cast<size_t>(count));
    } else if (count < 0 && errno == EAGAIN) {
      pollfd writable{fd_, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else if (count < 0 && errno != EINTR) {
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
