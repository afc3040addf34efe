// The desktop window front end: the PC's screen as its exact pixels in an
// SDL window, and the window's keys as the PC keyboard's make and break
// codes with the real modifier and lock states.
//
// SDL wants its window and events on the thread that made them (the main
// thread, on some systems), so run() keeps the calling thread for the
// window and runs the program on a thread of its own. The program never
// waits for the window: present() copies video memory into a hand-over
// slot (at most one frame interval apart, as the terminal draws) and wakes
// the window thread, which renders the copy through the one pixel renderer
// with the blink and cursor phases of the moment. A third thread waits for
// signals and keeps the time limit of an orderly end.
#pragma once

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runtime/host/front_end.h"
#include "runtime/host/pixels/render.h"
#include "runtime/host/signal_relay.h"
#include "runtime/host/window/window_keys.h"
#include "runtime/host/window/window_screen.h"

union SDL_Event;

namespace host {

namespace window {
// At most this many frames a second are handed to the window while the
// program runs on.
constexpr std::chrono::microseconds frame_interval{1'000'000 / 60};
}  // namespace window

class WindowFrontEnd final : public FrontEnd {
 public:
  // The window is titled `title` (the command's name).
  explicit WindowFrontEnd(std::string title);
  ~WindowFrontEnd() override;

  // Opens the window (on the calling thread, which run() and close() must
  // use too). Fails without a display: DISPLAY and WAYLAND_DISPLAY unset
  // (unless SDL_VIDEODRIVER names a driver), libSDL2 not loadable, or SDL
  // cannot open a window.
  std::string open(HostMachine& machine) override;
  // Runs `program` on its own thread while this thread serves the window.
  int run(const std::function<int()>& program) override;
  // Keeps the final picture until a key is pressed or the window is closed
  // (not when a signal or the window's closing ended the program), then
  // closes the window; after SIGTERM, SIGHUP or the window's closing the
  // process ends by that signal.
  void close() override;

  void before_mode_change(const pc::Video& video) override;
  void mode_changed(const pc::Video&) override {}
  void before_scroll(const pc::Video&, int, int) override {}
  void present(const pc::Video& video, Urgency urgency) override;

  // For tests, on the window thread: the window, and what it shows drawn
  // now (the program's last frame, the blink phases of the moment); returns
  // the phases it drew with.
  window::WindowScreen& screen() { return *screen_; }
  pixels::RenderOptions draw_now();

 private:
  enum class Phase : uint8_t { running, after_end };
  // Why the window thread is woken: a frame was handed over, the program
  // is done, or a signal ends the wait over the final picture (one that
  // came before that wait began is ignored by it).
  enum class Wake : int32_t { frame, program_done, signal_after_end };

  void publish(const pc::Video& video);
  void wake(Wake reason);
  void serve(Phase phase);
  void handle(const SDL_Event& event, Phase phase);
  void handle_key(const SDL_Event& event, Phase phase);
  bool host_key(const SDL_Event& event);
  void update_picture();
  int wait_ms();
  void begin_orderly_end(int signal);
  void watch_signals();
  void close_wake_pipe();
  void save_screen();

  std::string title_;
  HostMachine* machine_ = nullptr;
  std::unique_ptr<window::WindowScreen> screen_;
  window::KeyTranslator keys_;
  // The shift state of the last key, whose lock bits go with a Ctrl+Break
  // from a signal or the window's closing.
  std::atomic<uint8_t> locks_{0};
  uint32_t wake_event_ = 0;

  // The hand-over slot: the program thread's last published copy of video
  // memory and its number.
  std::mutex slot_lock_;
  std::unique_ptr<pc::Video> published_;
  uint64_t published_serial_ = 0;
  std::atomic<bool> frame_wake_pending_{false};
  // Program thread only: after the end's mode change the picture stays.
  bool frozen_ = false;
  // When the next frame may be handed over (steady clock, ns), and whether a
  // passing frame was skipped; the window thread then raises the display
  // bit of the attention byte when it falls due.
  std::atomic<int64_t> next_frame_ns_{0};
  std::atomic<bool> frame_owed_{false};

  // Window thread only: what the window shows.
  std::unique_ptr<pc::Video> shown_;
  uint64_t shown_serial_ = 0;
  bool shown_blinks_ = false;
  std::optional<pixels::RenderOptions> drawn_options_;
  std::chrono::steady_clock::time_point epoch_;
  bool dismissed_ = false;
  // Keys taken by the host (full screen, saving): their releases too.
  std::bitset<SDL_NUM_SCANCODES> host_keys_down_;

  std::atomic<bool> program_done_{false};
  // Set as the wait over the final picture begins.
  std::atomic<bool> showing_final_picture_{false};
  int program_status_ = 0;
  std::exception_ptr program_failure_;

  // The signal that ends the process after the orderly end (0: none), and
  // when the orderly end runs out of time.
  std::atomic<int> terminating_{0};
  std::atomic<int64_t> orderly_end_deadline_ns_{0};
  std::unique_ptr<SignalRelay> relay_;
  int watcher_wake_read_fd_ = -1;
  int watcher_wake_write_fd_ = -1;
  std::atomic<bool> stop_watcher_{false};
  std::thread watcher_;
};

}  // namespace host
