// The default front end: the PC screen drawn in the terminal the program was
// started from, and the terminal's keys as PC key events.
//
// Two threads meet here. The program's thread calls the Display hooks and
// is the only one that reads video memory and draws. The input thread reads
// the terminal and the signal relay with poll(), decodes keys and delivers
// them (the keyboard interrupt). On the graphics screen a third thread, the
// drawing thread, encodes and writes the frames: the program's thread only
// copies video memory into the frame slot, so it never waits for the
// terminal. The output lock keeps the writers (a frame, a suspension, the
// emergency restore of a forced end) apart.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/front_end.h"
#include "runtime/host/signal_relay.h"
#include "runtime/host/terminal/graphics/graphics_painter.h"
#include "runtime/host/terminal/job_control.h"
#include "runtime/host/terminal/key_decoder.h"
#include "runtime/host/terminal/screen_painter.h"
#include "runtime/host/terminal/terminal_modes.h"

namespace host {

// The smallest terminal the PC screen is shown in: its full width, and 14
// rows. A shorter terminal shows the PC rows around the cursor; 14 rows
// keep both ends of the busiest screen of the suite in sight at once (the
// search's candidate on row 12 and its count of finds on row 25), so the
// rows shown need not jump between them.
constexpr int needed_columns = pc::text_columns;
constexpr int needed_rows = 14;

// At most this many frames a second are drawn while the program runs on.
constexpr std::chrono::microseconds frame_interval{1'000'000 / 60};
// On the graphics screen, whose frames are images, at most this many.
constexpr std::chrono::microseconds graphics_frame_interval{1'000'000 / 30};
// How long a lone ESC waits for the rest of a sequence before it is Esc.
constexpr std::chrono::milliseconds escape_wait{50};
// How long open() waits for the terminal to answer its queries.
constexpr std::chrono::milliseconds answer_wait{1000};

class TerminalFrontEnd final : public FrontEnd {
 public:
  // The terminal is read from `input_fd` and drawn on `output_fd`.
  TerminalFrontEnd(int input_fd, int output_fd);
  ~TerminalFrontEnd() override;

  std::string open(HostMachine& machine) override;
  void close() override;

  void before_mode_change(const pc::Video& video) override;
  void mode_changed(const pc::Video& video) override;
  void before_scroll(const pc::Video& video, int top, int bottom) override;
  void present(const pc::Video& video, Urgency urgency) override;

 private:
  struct Answers {
    std::optional<std::pair<int, int>> cursor;  // 0-based row, column
    bool keyboard_protocol = false;
    GraphicsAnswers graphics;
    CellSize cell;  // CSI 16 t; zero when not answered
  };

  Answers query_terminal();
  void run_input();
  void deliver(std::vector<TerminalInput>& inputs);
  void take_signals();
  void take_job_signals();
  void suspend(JobControl::Scope scope);
  void resume();
  void push_keyboard_flags();
  void request_frame();
  // Writes a byte into the wake pipe, so the input thread's poll returns.
  void wake_input();
  // Notes that a frame is owed; the first note wakes the input thread,
  // which asks for the frame when it falls due.
  void owe_frame();
  [[noreturn]] void end_by_force(int signal);
  void write_buffer();
  void present_graphics(const pc::Video& video, Urgency urgency);
  void hand_frame(const pc::Video& video);
  void wait_for_frames();
  void run_drawing();
  void draw_frame(const pc::Video& frame);
  void place_graphics(int top_row, int rows);
  std::chrono::steady_clock::time_point next_frame() const;
  int owed_frame_wait_ms();

  int input_fd_;
  int output_fd_;
  HostMachine* machine_ = nullptr;
  TerminalModes modes_;
  std::unique_ptr<SignalRelay> relay_;
  std::unique_ptr<JobControl> job_control_;
  KeyDecoder decoder_;
  std::vector<pc::KeyEvent> typed_ahead_;
  std::optional<ScreenPainter> painter_;
  ColourDepth depth_ = ColourDepth::basic16;
  GraphicsKind graphics_kind_ = GraphicsKind::symbols;
  CellSize answered_cell_{};
  uint32_t image_id_ = 1;
  // The graphics screen's painter, while the PC is in mode 10h (used under
  // the output lock), with the frame it drew last.
  std::optional<GraphicsPainter> graphics_;
  std::unique_ptr<pc::Video> drawn_frame_;
  // Whether the terminal answered the kitty keyboard query, and whether
  // our flags are on its stack now (they are popped for a suspension).
  bool keyboard_protocol_ = false;
  bool keyboard_pushed_ = false;

  std::mutex output_lock_;
  std::string buffer_;
  // When the next frame may be drawn (steady clock, ns), and whether a
  // passing frame was skipped and is still owed: the input thread then
  // raises the display bit of the attention byte when it falls due.
  std::atomic<int64_t> next_frame_ns_{0};
  std::atomic<bool> frame_owed_{false};
  std::atomic<bool> resized_{false};

  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::atomic<bool> stop_requested_{false};
  std::thread input_thread_;

  // The frame slot between the program's thread and the drawing thread:
  // the newest copy of video memory not yet taken, and how many frames
  // were handed in and how many are done (drawn or found unchanged).
  std::mutex frame_lock_;
  std::condition_variable frame_ready_;
  std::condition_variable frame_done_;
  std::unique_ptr<pc::Video> pending_frame_;
  std::unique_ptr<pc::Video> working_frame_;
  bool frame_pending_ = false;
  bool drawing_stop_ = false;
  uint64_t frames_handed_ = 0;
  uint64_t frames_done_ = 0;
  std::thread drawing_thread_;
};

// A character cell of terminal `fd` in pixels, from its window size; zero
// when the terminal does not tell.
CellSize cell_size_of(int fd);

// The terminal size of `fd` as (rows, columns), if it has one.
std::optional<std::pair<int, int>> terminal_size(int fd);

}  // namespace host
