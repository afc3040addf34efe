// The front end for stdin and stdout that are not terminals: keystrokes are
// the bytes of stdin, and the screen goes to stdout as lines of text (each
// row as it scrolls off the top, then the final screen when the program
// ends). This is what makes the programs scriptable:
// `printf '1000\n0\n' | primelookup` is a whole dialogue.
//
// The bytes of a pipe carry no time of their own, so they are typed when
// the program is ready for them: no key goes in before the program has
// switched a key trap on or waits for a key, and then the keys at hand go
// in before the program goes on, so `printf '\033' | <trap program>` ends
// at the first poll after the trap is armed, every time. Each key passes
// the keyboard hook when it is struck; one it passes on to a full BIOS
// buffer waits behind it in the keyboard. For a program that reads its
// keys, stdin is read only as fast as those held keys go, so a stdin of any
// length loses nothing; a program that lives on traps gets every key at
// once (its trapped keys reach their traps), and what goes past the held
// keys is dropped as a full PC buffer drops it. After the end of stdin
// every key is Enter, one at a time into an empty buffer, so a dialogue
// that ends on an empty answer ends.
//
// Lines are held and written in large pieces (see StreamOutput): when the
// program waits for a key that is not there yet, at the end, and once they
// have been held for a moment, whatever the program does. The text of a
// screen that is left at a mode change is written before the mode set
// clears it. When stdout fails, the program is ended in order (Ctrl+Break);
// when its reader has gone, the process then ends by SIGPIPE, as a filter
// does, unless SIGPIPE was inherited ignored; otherwise output_problem()
// says what was lost.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/host/front_end.h"
#include "runtime/host/signal_relay.h"
#include "runtime/host/stream/screen_text.h"
#include "runtime/host/stream/stream_output.h"
#include "runtime/platform/keyboard.h"

namespace host {

class StreamFrontEnd final : public FrontEnd, private pc::PacedKeySource {
 public:
  // Keys are read from `input_fd`, lines written to `output_fd`.
  StreamFrontEnd(int input_fd, int output_fd);
  ~StreamFrontEnd() override;

  std::string open(HostMachine& machine) override;
  void close() override;
  std::string output_problem() const override;

  void before_mode_change(const pc::Video& video) override;
  void mode_changed(const pc::Video& video) override;
  void before_scroll(const pc::Video& video, int top, int bottom) override;
  void present(const pc::Video& video, Urgency urgency) override;

 private:
  void demand_rose(pc::KeyDemand demand) override;
  void key_taken() override;
  void run_input();
  void meet_demands(uint64_t raised);
  void wake_input();
  // Writes the rows of text memory down to the last one in use.
  void write_screen(const pc::Video& video);
  // Called once when stdout fails: the program ends in order.
  void output_lost();
  // Ends the process by `signal` after writing what is held, when the
  // program did not end in time.
  [[noreturn]] void end_by_force(int signal);

  int input_fd_;
  HostMachine* machine_ = nullptr;
  std::unique_ptr<SignalRelay> relay_;
  StreamOutput output_;
  // The row on its way to output_ (program's thread).
  ScreenLine leaving_line_;
  // Whether SIGPIPE was ignored by whoever started the process.
  bool sigpipe_ignored_ = false;
  std::atomic<bool> closing_{false};

  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::atomic<bool> stop_requested_{false};
  std::thread input_thread_;

  // A rising demand waits until the input thread has delivered the keys at
  // hand: it counts the demands raised, the thread the demands met.
  std::mutex demand_lock_;
  std::condition_variable demand_met_;
  uint64_t demands_raised_ = 0;
  uint64_t demands_met_ = 0;
  bool input_stopped_ = false;
};

}  // namespace host
