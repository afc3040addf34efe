// One mutex and one condition variable carry the whole hand-over: the
// caller queues a block and waits for the slot to be free again; the thread
// takes the queued block, writes it without holding the lock, and frees the
// slot. A failed write is kept as its errno and thrown on the caller's side,
// which then queues nothing more.
#include "tools/primetable/background_writer.h"

#include <unistd.h>

#include <cerrno>

#include "tools/primetable/error.h"

namespace primetable {
namespace {

// Writes all `size` bytes at `data` to `fd`; returns 0 or the errno of the failure.
int write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

BackgroundWriter::BackgroundWriter(int fd, std::string path, std::size_t block_bytes)
    : fd_(fd),
      path_(std::move(path)),
      block_bytes_(block_bytes),
      blocks_(new unsigned char[2 * block_bytes]),
      filling_(blocks_.get()),
      thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || queued_ != nullptr; });
    if (stopping_) return;
    const unsigned char* data = queued_;
    const std::size_t size = queued_size_;
    lock.unlock();
    const int result = write_all(fd_, data, size);
    lock.lock();
    write_errno_ = result;
    queued_ = nullptr;
    changed_.notify_all();
  }
}

void BackgroundWriter::wait_until_idle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return queued_ == nullptr; });
  if (write_errno_ != 0) throw system_error("cannot write " + path_, write_errno_);
}

unsigned char* BackgroundWriter::submit(std::size_t size) {
  std::unique_lock lock(mutex_);
  wait_until_idle(lock);
  queued_ = filling_;
  queued_size_ = size;
  changed_.notify_all();
  // The two blocks lie one after the other in blocks_.
  filling_ = filling_ == blocks_.get() ? blocks_.get() + block_bytes_ : blocks_.get();
  return filling_;
}

void BackgroundWriter::finish() {
  std::unique_lock lock(mutex_);
  wait_until_idle(lock);
}

}  // namespace primetable
