// The front end for stdin and stdout that are not terminals: keystrokes are
// the bytes of stdin, and the screen goes to stdout as lines of text (each
// row as it scrolls off the top, then the final screen when the program
// ends). This is what makes the programs scriptable:
// `printf '1000\n0\n' | primelookup` is a whole dialogue.
//
// Keys are fed on demand: the next key is delivered whenever the 16-key
// BIOS buffer has room, so a long stdin never overruns it and no key typed
// ahead is lost, while the keyboard hook still sees every key, as a PC's
// does. A key that finds the buffer full waits for room for a second, then
// goes in anyway (a trapped key reaches its trap, any other is dropped as
// a full PC buffer drops it), so a program that
// lives on event traps and never reads the buffer still gets its keys. The
// program's thread says when there is room through present(waiting), which
// every key wait calls first; a short poll covers a program that takes keys
// without waiting. After the end of stdin every key is Enter, delivered
// only into an empty buffer, so a dialogue that ends on an empty answer
// ends.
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
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "runtime/host/front_end.h"
#include "runtime/host/signal_relay.h"
#include "runtime/host/stream/stream_output.h"

namespace host {

class StreamFrontEnd final : public FrontEnd {
 public:
  // What the key in hand waits for.
  enum class Awaiting : uint8_t { nothing, room, empty_buffer };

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
  void run_input();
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
  // Whether SIGPIPE was ignored by whoever started the process.
  bool sigpipe_ignored_ = false;
  std::atomic<bool> closing_{false};

  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  // Set by the input thread while a key waits for the BIOS buffer.
  std::atomic<Awaiting> awaiting_{Awaiting::nothing};
  std::atomic<bool> stop_requested_{false};
  std::thread input_thread_;
};

}  // namespace host
