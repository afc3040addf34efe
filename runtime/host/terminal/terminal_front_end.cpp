// Where the PC screen goes: the terminal's cursor is asked for at open
// (CSI 6n), and the PC screen is the 25 terminal rows that end at the
// cursor's row, or the top 25 rows when the cursor is higher up; in a
// terminal of fewer rows its bottom rows line up with the terminal's. The
// PC's start cursor is the terminal's cursor, so a program that writes
// before clearing the screen writes on from the shell's line, and the
// shell's lines above move up with the PC's scrolls.
//
// The terminal's contents cannot be read, so video memory starts with NUL
// bytes (blank glyphs) on light grey: the shell's text before the cursor
// stays until the program writes in its row, and every cell from the
// cursor on is drawn at once, so the whole screen has the PC's background.
//
// Ctrl+Z is taken out of the keys after decoding (deliver) and becomes a
// stop request; the input thread suspends and resumes (job_control.h).
//
// The kitty keyboard protocol is asked for with CSI ? u followed by the
// primary device attributes query: a terminal without the protocol answers
// only the latter. Where it answers, every key comes as a CSI u report
// with its text and the lock states, and Esc is unambiguous. The kitty
// graphics query rides along the same way (an answer before the device
// attributes means kitty images), the device attributes tell sixel (4),
// and CSI 16 t the cell size where the window size does not hold it.
// That answer is the only APC string a terminal sends (images ask for
// none), so after it, or after the wait, ESC _ is always Alt+_.
//
// On the graphics screen the program's thread hands copies of video
// memory to the drawing thread at most 30 times a second; the input thread
// keeps asking for the next one (the display bit), since plotting points
// writes memory without a word to the display. The drawing thread skips a
// frame whose planes and palette are those it drew last. At a mode change
// the program's thread hands in the last frame and waits until it is
// drawn; then the picture moves up, into the scrollback as far as needed,
// and the text screen starts on the rows below it.
#include "runtime/host/terminal/terminal_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "runtime/host/host_machine.h"
#include "runtime/host/key_strike.h"
#include "runtime/host/poll_timeout.h"
#include "runtime/host/terminal/colour_depth.h"
#include "runtime/host/terminal/graphics/graphics_kind.h"
#include "runtime/statement.h"

namespace host {

namespace {

// The queries made at open: cursor position, kitty keyboard flags, kitty
// graphics (a one-pixel image that is only checked, never stored), the
// cell size in pixels, and primary device attributes (answered by every
// terminal, so it ends the wait).
constexpr std::string_view terminal_queries =
    "\x1b[6n\x1b[?u\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";
// Kitty keyboard flags pushed where the protocol is answered: disambiguate
// escape codes (1), report all keys as escape codes (8, which also reports
// the lock states), report associated text (16).
constexpr int keyboard_protocol_flags = 1 | 8 | 16;
constexpr std::string_view pop_keyboard_flags = "\x1b[<u";
// What an emergency restore writes: the scroll region reset without moving
// the cursor (DECSC, DECSTBM, DECRC), plain colours, a visible cursor in
// the terminal's own shape, and a new line for the shell.
constexpr std::string_view emergency_text = "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h\x1b[0 q\r\n";
// A screen's worth of output is written before the buffer grows further.
constexpr size_t buffer_limit = 64 * 1024;

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<size_t>(count));
    } else if (count < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else if (count < 0 && errno != EINTR) {
      return;  // the terminal is gone (hang-up): nothing more can be shown
    }
  }
}

}  // namespace

std::optional<std::pair<int, int>> terminal_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return std::pair{static_cast<int>(size.ws_row), static_cast<int>(size.ws_col)};
}

CellSize cell_size_of(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return {};
  return CellSize{size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
}

TerminalFrontEnd::TerminalFrontEnd(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}

TerminalFrontEnd::~TerminalFrontEnd() { close(); }

std::string TerminalFrontEnd::open(HostMachine& machine) {
  // A terminal that does not tell its size is taken to be big enough.
  const auto [rows, columns] = terminal_size(output_fd_).value_or(std::pair{pc::text_rows, pc::text_columns});
  if (rows < needed_rows || columns < needed_columns)
    return "needs a terminal of at least " + std::to_string(needed_columns) + " x " + std::to_string(needed_rows) +
           ", this one is " + std::to_string(columns) + " x " + std::to_string(rows);

  relay_ = std::make_unique<SignalRelay>(SignalRelay::WindowChanges::relayed);
  if (std::string problem = modes_.enter_raw(input_fd_, output_fd_); !problem.empty()) {
    relay_.reset();
    return problem;
  }
  modes_.set_restore_text(emergency_text);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    modes_.restore();
    relay_.reset();
    return "cannot make a pipe";
  }
  wake_read_fd_ = wake[0];
  wake_write_fd_ = wake[1];
  machine_ = &machine;
  job_control_ = std::make_unique<JobControl>(wake_write_fd_);

  const Answers answers = query_terminal();
  keyboard_protocol_ = answers.keyboard_protocol;
  keyboard_pushed_ = false;
  if (keyboard_protocol_) {
    push_keyboard_flags();
    modes_.set_restore_text(std::string(pop_keyboard_flags) + std::string(emergency_text));
  }

  const int cursor_row = answers.cursor ? std::clamp(answers.cursor->first, 0, rows - 1) : rows - 1;
  const int cursor_column = answers.cursor ? std::clamp(answers.cursor->second, 0, pc::text_columns - 1) : 0;
  const int top_row = ScreenPainter::top_row_for(cursor_row, rows);
  pc::Video& video = machine.video();
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column) video.cell(row, column) = pc::TextCell{0x00, 0x07};
  video.set_cursor_position(cursor_row - top_row, cursor_column);
  const EnvironmentLookup environment = [&machine](std::string_view name) { return machine.environment(name); };
  depth_ = choose_colour_depth(environment);
  painter_.emplace(top_row, rows, columns, depth_);
  painter_->take_over(video);
  next_frame_ns_.store(0);
  frame_owed_.store(false);
  graphics_kind_ = choose_graphics_kind(answers.graphics, environment);
  answered_cell_ = answers.cell;
  // A number of this run's own, so that a picture left in the scrollback
  // by an earlier run is not replaced by this one's.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  image_id_ = (static_cast<uint32_t>(getpid()) << 12 ^ static_cast<uint32_t>(now)) & 0x7FFFFFFF;
  if (image_id_ == 0) image_id_ = 1;

  stop_requested_ = false;
  drawing_stop_ = false;
  frames_handed_ = frames_done_ = 0;
  frame_pending_ = false;
  drawing_thread_ = std::thread([this] { run_drawing(); });
  input_thread_ = std::thread([this] { run_input(); });
  return {};
}

void TerminalFrontEnd::push_keyboard_flags() {
  write_all(output_fd_, "\x1b[>" + std::to_string(keyboard_protocol_flags) + "u");
  keyboard_pushed_ = true;
}

TerminalFrontEnd::Answers TerminalFrontEnd::query_terminal() {
  write_all(output_fd_, terminal_queries);
  const auto deadline = std::chrono::steady_clock::now() + answer_wait;
  decoder_.set_cursor_reports(KeyDecoder::CursorReports::expected);
  decoder_.set_graphics_answers(KeyDecoder::GraphicsAnswers::expected);
  Answers answers;
  std::vector<TerminalInput> inputs;
  bool answered = false;
  char bytes[1024];
  while (!answered) {
    pollfd readable{input_fd_, POLLIN, 0};
    const int ready = poll(&readable, 1, milliseconds_until(deadline));
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t count = read(input_fd_, bytes, sizeof bytes);
    if (count <= 0) break;
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(count)), inputs);
    for (const TerminalInput& input : inputs) {
      switch (input.kind) {
        case TerminalInput::Kind::cursor_position:
          answers.cursor = std::pair{input.row - 1, input.column - 1};
          decoder_.set_cursor_reports(KeyDecoder::CursorReports::not_expected);
          break;
        case TerminalInput::Kind::keyboard_flags: answers.keyboard_protocol = true; break;
        case TerminalInput::Kind::device_attributes:
          answers.graphics.sixel = input.sixel;
          answered = true;
          break;
        case TerminalInput::Kind::graphics_reply:
          // An error instead of OK: the terminal knows the protocol but
          // would not show the images.
          answers.graphics.kitty = input.accepted;
          decoder_.set_graphics_answers(KeyDecoder::GraphicsAnswers::not_expected);
          break;
        case TerminalInput::Kind::cell_size: answers.cell = CellSize{input.width, input.height}; break;
        case TerminalInput::Kind::key:
          if (is_suspend_key(input.key))
            job_control_->request_stop();
          else
            typed_ahead_.push_back(input.key);
          break;
      }
    }
    inputs.clear();
  }
  decoder_.set_cursor_reports(KeyDecoder::CursorReports::not_expected);
  decoder_.set_graphics_answers(KeyDecoder::GraphicsAnswers::not_expected);
  return answers;
}

void TerminalFrontEnd::close() {
  if (machine_ == nullptr) return;
  stop_requested_ = true;
  wake_input();
  if (input_thread_.joinable()) input_thread_.join();
  {
    std::lock_guard guard(frame_lock_);
    drawing_stop_ = true;
  }
  frame_ready_.notify_all();
  if (drawing_thread_.joinable()) drawing_thread_.join();
  {
    std::lock_guard guard(output_lock_);
    if (graphics_) {
      const int rows = terminal_size(output_fd_).value_or(std::pair{pc::text_rows, 0}).first;
      graphics_->hand_back(rows, buffer_);
      graphics_.reset();
    } else {
      painter_->finish(machine_->video(), buffer_);
    }
    if (keyboard_pushed_) buffer_ += pop_keyboard_flags;
    keyboard_pushed_ = false;
    write_buffer();
  }
  modes_.restore();
  job_control_.reset();
  relay_->take();  // a SIGTERM or SIGHUP the input thread had no time to read still ends the process
  const std::optional<int> terminating = relay_->terminating_signal();
  relay_.reset();
  ::close(wake_read_fd_);
  ::close(wake_write_fd_);
  wake_read_fd_ = wake_write_fd_ = -1;
  painter_.reset();
  machine_ = nullptr;
  if (terminating) end_by_signal(*terminating);
}

void TerminalFrontEnd::before_mode_change(const pc::Video& video) {
  if (video.in_text_mode()) {
    // The text screen as it stands, before the mode set clears it.
    std::lock_guard guard(output_lock_);
    painter_->paint(video, buffer_);
    write_buffer();
    return;
  }
  hand_frame(video);
  wait_for_frames();
  std::lock_guard guard(output_lock_);
  const auto [rows, columns] = terminal_size(output_fd_).value_or(std::pair{pc::text_rows, pc::text_columns});
  const int text_top = graphics_->leave(rows, std::min(rows, pc::text_rows), buffer_);
  write_buffer();
  graphics_.reset();
  drawn_frame_.reset();
  painter_.emplace(text_top, rows, columns, depth_);
  resized_ = false;
  frame_owed_ = false;
  next_frame_ns_ = 0;
}

void TerminalFrontEnd::mode_changed(const pc::Video& video) {
  // A text mode needs nothing: the next frame draws the cleared screen.
  if (video.in_text_mode()) return;
  std::lock_guard guard(output_lock_);
  const auto rows = terminal_size(output_fd_).value_or(std::pair{pc::text_rows, pc::text_columns}).first;
  const int top = std::clamp(painter_->top_row(), 0, std::max(0, rows - 1));
  graphics_.emplace(graphics_kind_, depth_, image_id_);
  place_graphics(top, rows);
  next_frame_ns_ = 0;
}

void TerminalFrontEnd::place_graphics(int top_row, int terminal_rows) {
  // The area keeps its top row while the PC screen's rows fit below it.
  top_row = std::clamp(top_row, 0, std::max(0, terminal_rows - pc::text_rows));
  const CellSize window_cell = cell_size_of(output_fd_);
  const CellSize cell = window_cell.width > 0 && window_cell.height > 0 ? window_cell : answered_cell_;
  graphics_->place(top_row, std::min(pc::text_rows, terminal_rows - top_row), terminal_rows, cell);
  drawn_frame_.reset();
}

void TerminalFrontEnd::present_graphics(const pc::Video& video, Urgency urgency) {
  const auto now = std::chrono::steady_clock::now();
  if (urgency == Urgency::passing && now < next_frame()) {
    owe_frame();
    return;
  }
  hand_frame(video);
  next_frame_ns_.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>((now + graphics_frame_interval).time_since_epoch()).count());
  // Owed at once: points are plotted without a word to the display, so
  // the input thread asks for the next frame when it falls due.
  owe_frame();
}

void TerminalFrontEnd::hand_frame(const pc::Video& video) {
  std::lock_guard guard(frame_lock_);
  if (pending_frame_)
    *pending_frame_ = video;
  else
    pending_frame_ = std::make_unique<pc::Video>(video);
  frame_pending_ = true;
  ++frames_handed_;
  frame_ready_.notify_one();
}

void TerminalFrontEnd::wait_for_frames() {
  std::unique_lock lock(frame_lock_);
  frame_done_.wait(lock, [this] { return frames_done_ >= frames_handed_ || drawing_stop_; });
}

void TerminalFrontEnd::run_drawing() {
  std::unique_lock lock(frame_lock_);
  for (;;) {
    frame_ready_.wait(lock, [this] { return frame_pending_ || drawing_stop_; });
    if (!frame_pending_) return;
    std::swap(pending_frame_, working_frame_);
    frame_pending_ = false;
    const uint64_t number = frames_handed_;
    lock.unlock();
    draw_frame(*working_frame_);
    lock.lock();
    frames_done_ = number;
    frame_done_.notify_all();
  }
}

void TerminalFrontEnd::draw_frame(const pc::Video& frame) {
  std::lock_guard guard(output_lock_);
  if (!graphics_ || frame.in_text_mode()) return;
  if (resized_.exchange(false)) {
    if (const auto size = terminal_size(output_fd_)) {
      painter_->resize(size->first, size->second);
      place_graphics(graphics_->top_row(), size->first);
    }
  }
  if (drawn_frame_ && drawn_frame_->palette() == frame.palette()) {
    bool same = true;
    for (int n = 0; n < pc::graphics_planes && same; ++n) same = drawn_frame_->plane(n) == frame.plane(n);
    if (same) return;
  }
  graphics_->paint(frame, buffer_);
  write_buffer();
  if (drawn_frame_)
    *drawn_frame_ = frame;
  else
    drawn_frame_ = std::make_unique<pc::Video>(frame);
}

void TerminalFrontEnd::before_scroll(const pc::Video& video, int top, int bottom) {
  if (!video.in_text_mode()) return;
  std::lock_guard guard(output_lock_);
  painter_->scroll_up(video, top, bottom, buffer_);
  if (buffer_.size() > buffer_limit) write_buffer();
}

std::chrono::steady_clock::time_point TerminalFrontEnd::next_frame() const {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next_frame_ns_.load()));
}

void TerminalFrontEnd::present(const pc::Video& video, Urgency urgency) {
  if (!video.in_text_mode()) {
    present_graphics(video, urgency);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (urgency == Urgency::passing && now < next_frame()) {
    // The input thread wakes to ask for this frame when it falls due, so a
    // last write before a long computation is not left undrawn.
    owe_frame();
    return;
  }
  frame_owed_.store(false);
  std::lock_guard guard(output_lock_);
  if (resized_.exchange(false)) {
    if (const auto size = terminal_size(output_fd_)) painter_->resize(size->first, size->second);
  }
  painter_->paint(video, buffer_);
  write_buffer();
  next_frame_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>((now + frame_interval).time_since_epoch()).count());
}

void TerminalFrontEnd::wake_input() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(wake_write_fd_, &byte, 1);
}

void TerminalFrontEnd::owe_frame() {
  if (!frame_owed_.exchange(true)) wake_input();
}

int TerminalFrontEnd::owed_frame_wait_ms() {
  if (!frame_owed_.load()) return -1;
  const int left = milliseconds_until(next_frame());
  if (left > 0) return left;
  // Due: the program's next statement marker draws it. Ask again a frame
  // later if it is still owed then (the program may be inside one long call).
  rt::attention.fetch_or(rt::attention_bit::display);
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(frame_interval).count()) + 1;
}

void TerminalFrontEnd::write_buffer() {
  write_all(output_fd_, buffer_);
  buffer_.clear();
}

void TerminalFrontEnd::run_input() {
  strike_keys(*machine_, typed_ahead_);
  typed_ahead_.clear();
  std::vector<TerminalInput> inputs;
  bool input_open = true;
  char bytes[4096];
  for (;;) {
    int timeout = decoder_.holding() ? static_cast<int>(escape_wait.count()) : -1;
    if (relay_->terminating_signal()) {
      timeout = sooner(timeout, milliseconds_until(relay_->orderly_end_deadline()));
    }
    timeout = sooner(timeout, owed_frame_wait_ms());
    pollfd fds[3] = {{wake_read_fd_, POLLIN, 0}, {relay_->fd(), POLLIN, 0}, {input_open ? input_fd_ : -1, POLLIN, 0}};
    const int ready = poll(fds, 3, timeout);
    if (fds[0].revents & POLLIN) {
      char drained[64];
      [[maybe_unused]] const ssize_t count = read(wake_read_fd_, drained, sizeof drained);
    }
    // Tested after the drain: close() sets the flag before its wake byte,
    // so a byte drained here never hides the request to stop.
    if (stop_requested_) return;
    take_job_signals();
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) take_signals();
    if (const std::optional<int> signal = relay_->terminating_signal();
        signal && std::chrono::steady_clock::now() >= relay_->orderly_end_deadline())
      end_by_force(*signal);
    // A terminal that hangs up, fails, or is no longer open ends the input.
    bool hung_up = (fds[2].revents & (POLLNVAL | POLLERR)) != 0;
    if (!hung_up && (fds[2].revents & (POLLIN | POLLHUP))) {
      const ssize_t count = read(input_fd_, bytes, sizeof bytes);
      if (count > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<size_t>(count)), inputs);
        deliver(inputs);
      } else {
        hung_up = count == 0 || (errno != EINTR && errno != EAGAIN);
      }
    }
    if (hung_up) {
      // The terminal hung up without a signal: end as if it had sent one.
      input_open = false;
      raise(SIGHUP);
    } else if (ready == 0 && decoder_.holding()) {
      decoder_.flush(inputs);
      deliver(inputs);
    }
  }
}

void TerminalFrontEnd::deliver(std::vector<TerminalInput>& inputs) {
  // Every key is struck at once (a paste too): traps see it now, and what
  // the full BIOS buffer cannot take waits behind it in the keyboard.
  std::vector<pc::KeyEvent> keys;
  for (const TerminalInput& input : inputs) {
    if (input.kind != TerminalInput::Kind::key) continue;
    if (is_suspend_key(input.key)) {
      strike_keys(*machine_, keys);  // the keys typed before it go in first
      keys.clear();
      job_control_->request_stop();
    } else {
      keys.push_back(input.key);
    }
  }
  strike_keys(*machine_, keys);
  inputs.clear();
}

void TerminalFrontEnd::take_signals() {
  for (const int signal : relay_->take()) {
    if (signal == SIGWINCH) {
      resized_ = true;
      request_frame();
    } else {
      strike_key(*machine_, ctrl_break_key());
    }
  }
}

void TerminalFrontEnd::take_job_signals() {
  if (const std::optional<JobControl::Scope> scope = JobControl::take_stop_request()) suspend(*scope);
  if (JobControl::take_continued()) resume();
}

void TerminalFrontEnd::suspend(JobControl::Scope scope) {
  if (!job_control_->can_stop()) return;
  {
    // Held while stopped, so no frame is drawn between the hand-back and the stop.
    std::lock_guard guard(output_lock_);
    if (graphics_)
      graphics_->hand_back(terminal_size(output_fd_).value_or(std::pair{pc::text_rows, 0}).first, buffer_);
    else
      painter_->hand_back(buffer_);
    if (keyboard_pushed_) buffer_ += pop_keyboard_flags;
    keyboard_pushed_ = false;
    write_buffer();
    modes_.leave();
    job_control_->stop(scope);
  }
  JobControl::take_continued();  // this resume serves the SIGCONT that ended the stop
  resume();
}

void TerminalFrontEnd::resume() {
  {
    std::lock_guard guard(output_lock_);
    modes_.enter_again();
    if (keyboard_protocol_ && !keyboard_pushed_) push_keyboard_flags();
    painter_->redraw_all();
    if (graphics_) {
      graphics_->redraw_all();
      drawn_frame_.reset();
    }
  }
  request_frame();
}

void TerminalFrontEnd::request_frame() {
  // Due now, and drawn by the program's thread: at its next statement
  // marker, or at once if it is halted in a wait.
  next_frame_ns_.store(0);
  rt::attention.fetch_or(rt::attention_bit::display);
  machine_->signal_interrupt();
}

void TerminalFrontEnd::end_by_force(int signal) {
  // The program did not end in time: restore the terminal (waiting a
  // moment for a frame being written) and end by the signal.
  std::unique_lock guard(output_lock_, std::defer_lock);
  for (int attempt = 0; attempt < 100 && !guard.try_lock(); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TerminalModes::restore_now();
  end_by_signal(signal);
}

}  // namespace host
