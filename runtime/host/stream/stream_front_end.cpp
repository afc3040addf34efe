// The input thread reads stdin in large chunks and strikes the keys in
// batches, so a long stdin costs no system call or wake-up per key. It
// waits for stdin only when it has no key in hand; a key in hand waits for
// the program (a first demand, room behind the buffer, an empty buffer for
// Enter after the end), which wakes the thread through the wake pipe from
// demand_rose() and key_taken(). A rising demand is met once the keys at
// hand are in: those decoded, and those stdin has ready at that moment.
// Lines go to StreamOutput from the program's thread; its writer thread
// writes them when they fall due, and a forced end writes them from the
// input thread.
#include "runtime/host/stream/stream_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "runtime/host/host_machine.h"
#include "runtime/host/key_strike.h"
#include "runtime/host/poll_timeout.h"
#include "runtime/host/stream/screen_text.h"
#include "runtime/host/stream/stream_keys.h"
#include "runtime/platform/keymap.h"

namespace host {

namespace {

// Stdin is read in chunks of this many bytes.
constexpr size_t read_chunk_bytes = 64 * 1024;

// Keys are struck this many at a time, so a waiting program is woken once
// per batch, and soon after a long stdin starts to go in.
constexpr size_t strike_batch_keys = 1024;

// A program that reads its keys lets the input thread go on once the keys
// held behind the buffer are down to this many, so it wakes the thread
// once per many keys.
constexpr size_t room_level = held_keys_capacity / 2;

// For a program that lives on traps, while the held keys are full, stdin is
// read at most one chunk per this time: its keys only pass the hook then,
// and a stdin without end must not keep a core busy.
constexpr std::chrono::milliseconds dropped_keys_pace{10};

// The longest a rising demand waits for the input thread, which only has
// to be scheduled; past it the program goes on.
constexpr std::chrono::seconds demand_wait{5};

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
  try {
    relay_ = std::make_unique<SignalRelay>(SignalRelay::WindowChanges::ignored);
  } catch (...) {
    // No close() follows a failed open: the wake pipe goes here.
    ::close(wake_read_fd_);
    ::close(wake_write_fd_);
    wake_read_fd_ = wake_write_fd_ = -1;
    throw;
  }
  machine_ = &machine;
  closing_ = false;
  output_.start();
  stop_requested_ = false;
  demands_raised_ = demands_met_ = 0;
  input_stopped_ = false;
  machine.keyboard().attach_paced_source(this);
  input_thread_ = std::thread([this] { run_input(); });
  return {};
}

void StreamFrontEnd::close() {
  if (machine_ == nullptr) return;
  machine_->keyboard().attach_paced_source(nullptr);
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
  if (top == 0) output_.add_line(leaving_line_.of(video, 0));
}

void StreamFrontEnd::present(const pc::Video&, Urgency urgency) {
  if (urgency != Urgency::waiting || machine_ == nullptr) return;
  // A wait with no key there may be a peer waiting for these lines before
  // it answers (keys at hand went in when the wait's demand rose).
  if (!machine_->keyboard().key_available()) output_.write_held();
}
void StreamFrontEnd::demand_rose(pc::KeyDemand) {
  std::unique_lock guard(demand_lock_);
  const uint64_t raised = ++demands_raised_;
  wake_input();
  demand_met_.wait_for(guard, demand_wait, [&] { return demands_met_ >= raised || input_stopped_; });
}

void StreamFrontEnd::key_taken() {
  // The input thread waits for one of two counts of queued keys: room
  // behind the buffer, or an empty buffer (for Enter after the end). The
  // count falls by one per take, so the take that reaches either wakes the
  // thread, whatever it waits for; that wake-up is one per many keys.
  constexpr size_t room_count = pc::Keyboard::buffer_capacity + room_level;
  const size_t queued = machine_->keyboard().queued_keys_up_to(room_count);
  if (queued == 0 || queued == room_count) wake_input();
}

void StreamFrontEnd::meet_demands(uint64_t raised) {
  {
    std::lock_guard guard(demand_lock_);
    demands_met_ = std::max(demands_met_, raised);
  }
  demand_met_.notify_all();
}


void StreamFrontEnd::write_screen(const pc::Video& video) {
  const int rows = rows_in_use(video);
  for (int row = 0; row < rows; ++row) output_.add_line(leaving_line_.of(video, row));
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
  const size_t held_capacity = keyboard.held_capacity();
  StreamKeys decoder;
  std::deque<pc::KeyEvent> keys;
  std::vector<pc::KeyEvent> batch;
  std::vector<char> bytes(read_chunk_bytes);
  bool input_ended = false;
  // After the end of stdin one Enter goes in per key the program takes:
  // the count of keys taken when the last one went in.
  std::optional<uint64_t> enter_struck_at;
  auto paced_read_at = std::chrono::steady_clock::time_point::min();
  while (!stop_requested_) {
    uint64_t raised;
    {
      std::lock_guard guard(demand_lock_);
      raised = demands_raised_;
    }
    const bool demand_pending = raised > demands_met_;
    const pc::KeyDemand demand = keyboard.demand();

    // The keys that may go in now: none before the first demand; for a
    // program that reads its keys, as many as can be held; for one that
    // lives on traps, all.
    if (demand != pc::KeyDemand::none && !keys.empty()) {
      const size_t held = std::min(keyboard.held_keys(), held_capacity);
      const size_t room = demand == pc::KeyDemand::read ? held_capacity - held : keys.size();
      const auto end = keys.begin() + static_cast<std::ptrdiff_t>(std::min(room, keys.size()));
      batch.assign(keys.begin(), end);
      keys.erase(keys.begin(), end);
      for (size_t at = 0; at < batch.size(); at += strike_batch_keys)
        strike_keys(*machine_, std::span(batch).subspan(at, std::min(strike_batch_keys, batch.size() - at)));
    }
    const auto enter_fits = [&] {
      return enter_struck_at != keyboard.keys_taken() && keyboard.buffered_keys() == 0 && keyboard.held_keys() == 0;
    };
    const bool enter_owed = demand != pc::KeyDemand::none && keys.empty() && input_ended;
    if (enter_owed && enter_fits()) {
      enter_struck_at = keyboard.keys_taken();
      strike_key(*machine_, pc::key_for_character('\r'));
    }

    const bool full = keyboard.held_keys() >= held_capacity;
    const auto now = std::chrono::steady_clock::now();
    const bool paced = demand == pc::KeyDemand::trapped && full && now < paced_read_at;
    const bool wants_input = keys.empty() && !input_ended && !paced;
    // Nothing more is at hand when keys wait for the program or no more
    // can be read now; stdin's readiness is asked below, without waiting.
    if (demand_pending && !wants_input) meet_demands(raised);

    // Keys in hand wait for room, Enter after the end for an empty buffer,
    // unless the program made it meanwhile: a take after this test wakes
    // the thread (key_taken), one before it is seen here.
    if (demand == pc::KeyDemand::read && !keys.empty() && keyboard.held_keys() <= room_level) continue;
    if (enter_owed && enter_fits()) continue;

    int timeout = demand_pending && wants_input ? 0 : -1;
    if (paced) timeout = sooner(timeout, milliseconds_until(paced_read_at));
    if (relay_->terminating_signal()) timeout = sooner(timeout, milliseconds_until(relay_->orderly_end_deadline()));
    pollfd fds[3] = {{wake_read_fd_, POLLIN, 0}, {relay_->fd(), POLLIN, 0}, {wants_input ? input_fd_ : -1, POLLIN, 0}};
    const int ready = poll(fds, 3, timeout);
    if (stop_requested_) break;
    if (ready < 0 && errno != EINTR) break;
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
    if (ready >= 0 && demand_pending && wants_input && fds[2].revents == 0) meet_demands(raised);
    // A descriptor that is not open (stdin closed at the start) or fails
    // ends the input, as the end of the stream does.
    bool ended = (fds[2].revents & (POLLNVAL | POLLERR)) != 0;
    if (!ended && (fds[2].revents & (POLLIN | POLLHUP))) {
      const ssize_t count = read(input_fd_, bytes.data(), bytes.size());
      if (count > 0) {
        decoder.feed(std::string_view(bytes.data(), static_cast<size_t>(count)), keys);
        if (demand == pc::KeyDemand::trapped && full) paced_read_at = now + dropped_keys_pace;
      } else {
        ended = count == 0 || (errno != EINTR && errno != EAGAIN);
      }
    }
    if (ended) {
      input_ended = true;
      decoder.finish(keys);
    }
  }
  std::lock_guard guard(demand_lock_);
  input_stopped_ = true;
  demand_met_.notify_all();
}

}  // namespace host
