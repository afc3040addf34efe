// The lines of the stream front end on their way to stdout: held in a
// buffer and written in large pieces, so a program that writes a line per
// answer costs a system call per buffer, not per line. The front end says
// when held lines must go out at once (the program waits for a key that is
// not there yet, the program ends); otherwise a writer thread writes them
// once they have been held for `held_limit`, whatever the program does
// meanwhile. A write error is kept, not retried: after it nothing more is
// written, and the front end is told once so that it can end the program.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class StreamOutput {
 public:
  // How much is held before it is written whatever the time.
  static constexpr size_t buffer_limit = 64 * 1024;
  // How long a line may be held.
  static constexpr std::chrono::milliseconds held_limit{50};

  enum class State : uint8_t {
    open,
    reader_gone,  // EPIPE: nobody reads stdout any more
    failed,       // any other write error (a full disk, /dev/full, EIO)
  };

  // Writes to `fd`; `on_lost` is called once, outside the buffer's lock,
  // on the thread whose write first failed.
  StreamOutput(int fd, std::function<void()> on_lost);
  // Stops the writer thread; what is still held is dropped.
  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Starts and stops the writer thread of held lines.
  void start();
  void stop();

  // Holds `line` and a line feed; writes when the buffer is full.
  void add_line(std::string_view line);
  // Writes everything held.
  void write_held();
  // The same from a thread that must not wait long for the writing thread
  // (a forced end): gives up after `patience` if the buffer stays locked.
  void write_held_within(std::chrono::milliseconds patience);

  State state() const { return state_.load(); }
  // The errno of the failed write (0 while open).
  int error() const { return error_.load(); }

 private:
  void run_writer();
  // Writes the buffer out; the caller holds the lock. True when this call
  // found the first write error.
  bool write_locked();
  void report_if(bool lost);

  const int fd_;
  const std::function<void()> on_lost_;
  std::mutex lock_;
  std::condition_variable held_or_stopped_;
  std::string held_;
  std::chrono::steady_clock::time_point held_since_{};
  bool stopping_ = false;
  std::thread writer_;
  std::atomic<State> state_{State::open};
  std::atomic<int> error_{0};
};

}  // namespace host
