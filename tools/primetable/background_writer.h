// Writing a large table costs about as much in write() (copying into the
// page cache) as producing its primes does, so the two are overlapped: the
// caller fills one block while a thread of this writer writes the other.
// Two blocks are enough; the caller waits only when the disk is the slower.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace primetable {

// Writes blocks of bytes to a descriptor on a thread of its own, in order.
class BackgroundWriter {
 public:
  // Starts the thread; `path` names the file in error messages.
  BackgroundWriter(int fd, std::string path, std::size_t block_bytes);
  // Stops the thread; a block still queued is dropped (the caller is failing anyway).
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // The block to fill, `block_bytes` long.
  unsigned char* block() const { return filling_; }
  // Queues the first `size` bytes of the block for writing and returns the
  // next block to fill; waits until the previous block is written. Throws
  // the Error of a write that failed.
  unsigned char* submit(std::size_t size);
  // Waits until every queued block is written. Throws the Error of a write that failed.
  void finish();

 private:
  void run();
  void wait_until_idle(std::unique_lock<std::mutex>& lock);

  int fd_;
  std::string path_;
  std::size_t block_bytes_;
  std::unique_ptr<unsigned char[]> blocks_;
  unsigned char* filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const unsigned char* queued_ = nullptr;  // guarded by mutex_
  std::size_t queued_size_ = 0;            // guarded by mutex_
  int write_errno_ = 0;                    // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_
  std::thread thread_;
};

}  // namespace primetable
