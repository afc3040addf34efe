// The input thread alternates between two waits: for stdin, when it has no
// key in hand, and for room in the BIOS buffer, when it has one. Both
// waits also watch the wake pipe (written by present(waiting) and by
// close()) and the signal relay. Lines go to StreamOutput from the
// program's thread; its writer thread writes them when they fall due, and a
// forced end writes them from the input thread.
#include "runtime/host/stream/stream_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>

#include "runtime/host/host_machine.h"
#include "runtime/host/key_strike.h"
#include "runtime/host/stream/screen_text.h"
#include "runtime/host/stream/stream_keys.h"
#include "runtime/platform/keymap.h"

namespace host {

namespace {

// How often a key in hand looks for room when no wake-up comes (a program
// that takes keys without waiting for them).
constexpr int room_poll_ms = 10;

// How long a key waits for room in a full buffer before it is delivered
// anyway, while the program has never taken a key: a program living on
// event traps alone never empties the buffer and must still see its trapped
// keys. A program that reads its keys gets room sooner or later, so for it
// a key waits as long as it takes and nothing typed ahead is lost.
constexpr std::chrono::seconds full_buffer_wait{1};

// Whether the buffer can take the key in hand: Enter after the end of stdin
// waits for an empty buffer, a key of stdin for a free place.
bool has_room(const pc::Keyboard& keyboard, StreamFrontEnd::Awaiting awaiting) {
  const int buffered = keyboard.buffered_keys();
  return awaiting == StreamFrontEnd::Awaiting::empty_buffer ? buffered == 0 : buffered < pc::Keyboard::buffer_capacity;
}

int milliseconds_until(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace

StreamFrontEnd::StreamFrontEnd(int input_fd, int output_fd)
    : input_fd_(input_fd), output_(output_fd, [this] { output_lost(); }) {}

StreamFrontEnd::~StreamFrontEnd() { close(); }

std::string StreamFrontEnd::open(HostMachine& machine) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return "cannot make a pipe";
  wake_read_fd_ = wake[0];
  wake_write_fd_ = wake[1];
  struct sigaction inherited {};
  sigaction(SIGPIPE, nullptr, &inherited);
  sigpipe_ignored_ = inherited.sa_handler == SIG_IGN;
  relay_ = std::make_unique<SignalRelay>(SignalRelay::WindowChanges::ignored);
  machine_ = &machine;
  closing_ = false;
  output_.start();
  stop_requested_ = false;
  awaiting_ = Awaiting::nothing;
  input_thread_ = std::thread([this] { run_input(); });
  return {};
}

void StreamFrontEnd::close() {
  if (machine_ == nullptr) return;
  stop_requested_ = true;
  wake_input();
  if (input_thread_.joinable()) input_thread_.join();
  closing_ = true;
  output_.stop();
  write_screen(machine_->video());
  output_.write_held();
  const std::optional<int> terminating = relay_->terminating_signal();
  relay_.reset();
  ::close(wake_read_fd_);
  ::close(wake_write_fd_);
  wake_read_fd_ = wake_write_fd_ = -1;
  machine_ = nullptr;
  if (terminating) end_by_signal(*terminating);
  if (output_.state() == StreamOutput::State::reader_gone && !sigpipe_ignored_) end_by_signal(SIGPIPE);
}

std::string StreamFrontEnd::output_problem() const {
  if (output_.state() == StreamOutput::State::open) return {};
  return std::string("write error: ") + std::strerror(output_.error());
}

void StreamFrontEnd::before_mode_change(const pc::Video& video) { write_screen(video); }

void StreamFrontEnd::mode_changed(const pc::Video&) {
  // The screen that was left has been written; the new one is blank.
}

void StreamFrontEnd::before_scroll(const pc::Video& video, int top, int) {
  if (top == 0) output_.add_line(screen_line(video, 0));
}

void StreamFrontEnd::present(const pc::Video&, Urgency urgency) {
  if (urgency != Urgency::waiting || machine_ == nullptr) return;
  // A wait with no key there, and none in hand to deliver, may be a peer
  // waiting for these lines before it answers.
  const Awaiting awaiting = awaiting_.load();
  if (!machine_->keyboard().key_available() && awaiting != Awaiting::room) output_.write_held();
  if (awaiting != Awaiting::nothing && has_room(machine_->keyboard(), awaiting)) wake_input();
}

void StreamFrontEnd::write_screen(const pc::Video& video) {
  const int rows = rows_in_use(video);
  for (int row = 0; row < rows; ++row) output_.add_line(screen_line(video, row));
}

void StreamFrontEnd::output_lost() {
  if (!closing_) strike_key(*machine_, ctrl_break_key());
}

void StreamFrontEnd::end_by_force(int signal) {
  output_.write_held_within(std::chrono::milliseconds(100));
  end_by_signal(signal);
}

void StreamFrontEnd::wake_input() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(wake_write_fd_, &byte, 1);
}

void StreamFrontEnd::run_input() {
  pc::Keyboard& keyboard = machine_->keyboard();
  StreamKeys decoder;
  std::deque<pc::KeyEvent> keys;
  bool input_ended = false;
  // When the key in hand goes in even though the buffer is still full.
  // The far future while no key waits for room.
  constexpr auto no_deadline = std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point room_deadline = no_deadline;
  char bytes[4096];
  while (!stop_requested_) {
    // After the end of stdin every key is Enter; it waits for a key wait.
    const bool enter_after_end = keys.empty() && input_ended;
    if (enter_after_end) keys.push_back(pc::key_for_character('\r'));
    if (!keys.empty()) {
      // Published before the test, so a wake-up after it is not missed.
      const Awaiting awaiting = enter_after_end ? Awaiting::empty_buffer : Awaiting::room;
      awaiting_ = awaiting;
      const auto now = std::chrono::steady_clock::now();
      // A full buffer past the deadline takes the key as a PC's does: the
      // hook sees it (a trapped key reaches its trap), the BIOS drops it.
      const bool reads_keys = keyboard.keys_taken() != 0;
      if (has_room(keyboard, awaiting) || (!reads_keys && now >= room_deadline)) {
        awaiting_ = Awaiting::nothing;
        room_deadline = no_deadline;
        strike_key(*machine_, keys.front());
        keys.pop_front();
        continue;
      }
      if (!enter_after_end && room_deadline == no_deadline) room_deadline = now + full_buffer_wait;
    }
    int timeout = keys.empty() || enter_after_end ? -1 : room_poll_ms;
    if (relay_->terminating_signal()) {
      const int left = milliseconds_until(relay_->orderly_end_deadline());
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    const bool wants_input = keys.empty() && !input_ended;
    pollfd fds[3] = {{wake_read_fd_, POLLIN, 0}, {relay_->fd(), POLLIN, 0}, {wants_input ? input_fd_ : -1, POLLIN, 0}};
    const int ready = poll(fds, 3, timeout);
    if (stop_requested_) return;
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      char drained[64];
      while (read(wake_read_fd_, drained, sizeof drained) > 0) {
      }
    }
    if (fds[1].revents & POLLIN)
      for ([[maybe_unused]] const int signal : relay_->take()) strike_key(*machine_, ctrl_break_key());
    if (const std::optional<int> signal = relay_->terminating_signal();
        signal && std::chrono::steady_clock::now() >= relay_->orderly_end_deadline())
      end_by_force(*signal);
    if (enter_after_end) keys.clear();  // made again at the next turn, after the wait
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t count = read(input_fd_, bytes, sizeof bytes);
      if (count > 0) {
        decoder.feed(std::string_view(bytes, static_cast<size_t>(count)), keys);
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_ended = true;
        decoder.finish(keys);
      }
    }
  }
}

}  // namespace host
