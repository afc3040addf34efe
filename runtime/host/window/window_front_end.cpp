// The window thread sleeps in SDL_WaitEventTimeout and wakes for the
// window's own events, for the program's frames and the signal watcher
// (both pushed as one registered SDL event type), and for the next blink
// of the cursor or of blinking characters.
//
// Closing the window is the window system's hang-up: Ctrl+Break for an
// orderly end, as SIGHUP is in the terminal, and the process then ends by
// SIGHUP; if the program has not ended within the orderly-end limit
// (signal_relay.h) it is ended at once.
#include "runtime/host/window/window_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/host/host_machine.h"
#include "runtime/host/key_strike.h"
#include "runtime/host/pixels/render.h"
#include "runtime/host/poll_timeout.h"
#include "runtime/host/sdl/sdl_library.h"
#include "runtime/host/window/blink.h"
#include "runtime/host/window/foreign_allocations.h"
#include "runtime/host/window/screen_files.h"
#include "runtime/program.h"
#include "runtime/statement.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

int64_t to_ns(Clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

Clock::time_point from_ns(int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }

// What the title says once the program has ended and the window waits for
// a key.
constexpr const char* ended_title_suffix = " (ended: a key closes the window)";

// The longest the window thread sleeps with nothing due.
constexpr int idle_wait_ms = 1000;

bool any_blinking_cell(const pc::Video& video) {
  if (!video.in_text_mode()) return false;
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column)
      if (video.cell(row, column).attribute & 0x80) return true;
  return false;
}

bool cursor_shown(const pc::Video& video) { return video.in_text_mode() && video.cursor_visible(); }

// Keys that are not "a key" for ending the final picture: modifiers and locks.
bool modifier_or_lock(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(std::string title)
    : title_(std::move(title)), published_(std::make_unique<pc::Video>()), shown_(std::make_unique<pc::Video>()) {}

WindowFrontEnd::~WindowFrontEnd() {
  if (machine_ != nullptr) {
    terminating_ = 0;
    dismissed_ = true;
    close();
  }
}

std::string WindowFrontEnd::open(HostMachine& machine) {
  // Only the desktops named by the environment: SDL would otherwise go on
  // to drivers that show nothing to a person (offscreen, the console's
  // frame buffer), and a Wayland library that finds no compositor talks
  // on stderr.
  std::string drivers;
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
    if (std::getenv("DISPLAY") != nullptr) drivers = "x11";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) return "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)";
  }
  if (std::string problem; load_sdl(&problem) == nullptr) return "cannot open a window: " + problem;
  if (!drivers.empty()) sdl().SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return "cannot make a pipe";
  watcher_wake_read_fd_ = wake[0];
  watcher_wake_write_fd_ = wake[1];
  try {
    relay_ = std::make_unique<SignalRelay>(SignalRelay::WindowChanges::ignored);
  } catch (...) {
    close_wake_pipe();
    throw;
  }
  // Signals are the relay's, not SDL's.
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    const window::ForeignAllocations foreign;
    std::string problem;
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
      problem = sdl().GetError();
    } else {
      screen_ = window::WindowScreen::open(title_, problem);
      if (!screen_) sdl().QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!screen_) {
      relay_.reset();
      close_wake_pipe();
      return "cannot open a window: " + problem;
    }
  }
  wake_event_ = sdl().RegisterEvents(1);
  sdl().StopTextInput();
  machine_ = &machine;
  epoch_ = Clock::now();
  shown_serial_ = published_serial_ = 0;
  drawn_options_.reset();
  dismissed_ = false;
  program_done_ = false;
  showing_final_picture_ = false;
  terminating_ = 0;
  frozen_ = false;
  frame_wake_pending_ = false;
  frame_owed_ = false;
  next_frame_ns_ = 0;
  publish(machine.video());
  update_picture();
  stop_watcher_ = false;
  watcher_ = std::thread([this] { watch_signals(); });
  return {};
}

int WindowFrontEnd::run(const std::function<int()>& program) {
  program_done_ = false;
  std::thread program_thread([this, &program] {
    try {
      program_status_ = program();
    } catch (...) {
      program_failure_ = std::current_exception();
    }
    program_done_ = true;
    wake(Wake::program_done);
  });
  serve(Phase::running);
  program_thread.join();
  update_picture();  // the program's last frame, handed over as it ended
  if (program_failure_) std::rethrow_exception(program_failure_);
  return program_status_;
}

void WindowFrontEnd::close() {
  if (machine_ == nullptr) return;
  update_picture();
  showing_final_picture_ = true;
  if (terminating_ == 0) {
    screen_->set_title(title_ + ended_title_suffix);
    serve(Phase::after_end);
  }
  stop_watcher_ = true;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(watcher_wake_write_fd_, &byte, 1);
  if (watcher_.joinable()) watcher_.join();
  {
    const window::ForeignAllocations foreign;
    screen_.reset();
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
    // With no other part of SDL in use (the sound engine's device closes
    // at its drain), SDL's global state goes too.
    if (sdl().WasInit(SDL_INIT_EVERYTHING) == 0) sdl().Quit();
  }
  relay_.reset();
  close_wake_pipe();
  machine_ = nullptr;
  if (const int signal = terminating_.load(); signal != 0) end_by_signal(signal);
}

void WindowFrontEnd::close_wake_pipe() {
  ::close(watcher_wake_read_fd_);
  ::close(watcher_wake_write_fd_);
  watcher_wake_read_fd_ = watcher_wake_write_fd_ = -1;
}

// Program thread.

void WindowFrontEnd::before_mode_change(const pc::Video& video) {
  // The end's return to the start-up mode clears the screen; the window
  // keeps the picture the program left (primegaps' final report).
  if (!rt::program_is_ending() || frozen_) return;
  publish(video);
  frozen_ = true;
}

void WindowFrontEnd::present(const pc::Video& video, Urgency urgency) {
  if (frozen_) return;
  const auto now = Clock::now();
  if (urgency == Urgency::passing && now < from_ns(next_frame_ns_.load())) {
    if (!frame_owed_.exchange(true)) wake(Wake::frame);
    return;
  }
  frame_owed_ = false;
  publish(video);
  next_frame_ns_ = to_ns(now + window::frame_interval);
}

void WindowFrontEnd::publish(const pc::Video& video) {
  {
    std::lock_guard guard(slot_lock_);
    *published_ = video;
    ++published_serial_;
  }
  if (!frame_wake_pending_.exchange(true)) wake(Wake::frame);
}

void WindowFrontEnd::wake(Wake reason) {
  SDL_Event event{};
  event.type = wake_event_;
  event.user.code = static_cast<int32_t>(reason);
  sdl().PushEvent(&event);
}

// Window thread.

void WindowFrontEnd::serve(Phase phase) {
  for (;;) {
    if (phase == Phase::running ? program_done_.load() : dismissed_) return;
    SDL_Event event;
    bool woken = false;
    {
      const window::ForeignAllocations foreign;
      woken = sdl().WaitEventTimeout(&event, wait_ms()) != 0;
    }
    while (woken) {
      handle(event, phase);
      const window::ForeignAllocations foreign;
      woken = sdl().PollEvent(&event) != 0;
    }
    update_picture();
    if (frame_owed_.load() && Clock::now() >= from_ns(next_frame_ns_.load())) {
      // Due: the program's next statement marker hands it over; asked again
      // a frame later if the program is inside one long call.
      rt::attention.fetch_or(rt::attention_bit::display);
      next_frame_ns_ = to_ns(Clock::now() + window::frame_interval);
    }
  }
}

int WindowFrontEnd::wait_ms() {
  int wait = idle_wait_ms;
  if (cursor_shown(*shown_) || shown_blinks_)
    wait = static_cast<int>(window::until_next_blink(Clock::now() - epoch_).count());
  if (frame_owed_.load()) wait = std::min(wait, milliseconds_until(from_ns(next_frame_ns_.load())));
  return std::max(wait, 1);
}

void WindowFrontEnd::handle(const SDL_Event& event, Phase phase) {
  if (event.type == wake_event_) {
    const auto reason = static_cast<Wake>(event.user.code);
    if (reason == Wake::frame) frame_wake_pending_ = false;
    if (reason == Wake::signal_after_end && phase == Phase::after_end) dismissed_ = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      if (phase == Phase::running)
        begin_orderly_end(SIGHUP);
      else
        dismissed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (phase == Phase::running)
          begin_orderly_end(SIGHUP);
        else
          dismissed_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        screen_->redraw();
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handle_key(event, phase); break;
    default: break;
  }
}

void WindowFrontEnd::handle_key(const SDL_Event& event, Phase phase) {
  if (host_key(event)) return;
  const SDL_Scancode scancode = event.key.keysym.scancode;
  if (phase == Phase::after_end) {
    if (event.type == SDL_KEYDOWN && !modifier_or_lock(scancode)) dismissed_ = true;
    return;
  }
  const window::KeyAction action = event.type == SDL_KEYUP ? window::KeyAction::released
                                   : event.key.repeat      ? window::KeyAction::repeated
                                                           : window::KeyAction::pressed;
  locks_ = keys_.shift_state(event.key.keysym.mod);
  // One event at a time through the keyboard interrupt, as strike_key does.
  for (const pc::KeyEvent& key : keys_.translate(scancode, action, event.key.keysym.mod)) {
    machine_->keyboard().deliver(key);
    machine_->signal_interrupt();
  }
}

bool WindowFrontEnd::host_key(const SDL_Event& event) {
  const SDL_Scancode scancode = event.key.keysym.scancode;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return false;
  if (event.type == SDL_KEYUP) {
    if (!host_keys_down_[scancode]) return false;
    host_keys_down_[scancode] = false;
    return true;
  }
  const uint16_t mod = event.key.keysym.mod;
  const bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL;
  if (alt && !ctrl && scancode == SDL_SCANCODE_RETURN) {
    if (!event.key.repeat) screen_->toggle_full_screen();
  } else if (alt && ctrl && scancode == SDL_SCANCODE_S) {
    if (!event.key.repeat) save_screen();
  } else {
    return host_keys_down_[scancode];  // a host key's auto-repeat
  }
  host_keys_down_[scancode] = true;
  return true;
}

pixels::RenderOptions WindowFrontEnd::draw_now() {
  update_picture();
  return *drawn_options_;
}

void WindowFrontEnd::update_picture() {
  bool changed = false;
  {
    std::lock_guard guard(slot_lock_);
    if (published_serial_ != shown_serial_) {
      *shown_ = *published_;
      shown_serial_ = published_serial_;
      changed = true;
    }
  }
  if (changed) shown_blinks_ = any_blinking_cell(*shown_);
  // Phases that change nothing on this screen are held still, so that they
  // cause no drawing.
  pixels::RenderOptions options = window::blink_phases(Clock::now() - epoch_);
  if (!shown_blinks_) options.blink = pixels::BlinkPhase::shown;
  if (!cursor_shown(*shown_)) options.cursor = pixels::CursorDrawing::omitted;
  if (!changed && drawn_options_ && options.blink == drawn_options_->blink && options.cursor == drawn_options_->cursor)
    return;
  drawn_options_ = options;
  screen_->show(pixels::render_screen(*shown_, options));
}

void WindowFrontEnd::save_screen() {
  try {
    const std::string name = window::save_screen_file(".", pixels::render_screen(*shown_));
    std::fprintf(stderr, "%s: screen saved as %s\n", title_.c_str(), name.c_str());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: screen not saved: %s\n", title_.c_str(), failure.what());
  }
}

// Either thread: Ctrl+Break for an orderly end, then the process ends by
// `signal`; the watcher ends it at once when the time limit runs out.
void WindowFrontEnd::begin_orderly_end(int signal) {
  int none = 0;
  if (!terminating_.compare_exchange_strong(none, signal)) return;
  orderly_end_deadline_ns_ = to_ns(Clock::now() + orderly_end_limit);
  strike_key(*machine_, ctrl_break_key(locks_.load()));
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(watcher_wake_write_fd_, &byte, 1);
}

void WindowFrontEnd::watch_signals() {
  for (;;) {
    int timeout = -1;
    if (terminating_.load() != 0) timeout = milliseconds_until(from_ns(orderly_end_deadline_ns_.load()));
    pollfd fds[2] = {{watcher_wake_read_fd_, POLLIN, 0}, {relay_->fd(), POLLIN, 0}};
    poll(fds, 2, timeout);
    if (stop_watcher_) return;
    if (fds[0].revents & POLLIN) {
      char drained[64];
      [[maybe_unused]] const ssize_t count = read(watcher_wake_read_fd_, drained, sizeof drained);
    }
    if (fds[1].revents & POLLIN) {
      for (const int signal : relay_->take()) {
        // SIGINT is Ctrl+Break while the program runs; over the final
        // picture it closes the window. A terminating signal does both.
        if (signal == SIGINT && !showing_final_picture_.load()) {
          strike_key(*machine_, ctrl_break_key(locks_.load()));
          continue;
        }
        if (signal != SIGINT) begin_orderly_end(signal);
        wake(Wake::signal_after_end);
      }
    }
    if (const int signal = terminating_.load();
        signal != 0 && !program_done_.load() && Clock::now() >= from_ns(orderly_end_deadline_ns_.load()))
      end_by_signal(signal);
  }
}

}  // namespace host
