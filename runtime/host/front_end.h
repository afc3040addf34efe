// A front end shows the PC screen to a person and turns what they type into
// PC key events. The terminal front end is the default; the stream front end
// serves stdin and stdout that are not terminals (pipes, scripts).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/platform/video.h"

namespace host {

class HostMachine;

class FrontEnd : public pc::Display {
 public:
  // Takes over the terminal or streams and starts delivering key events to
  // `machine` (Keyboard::deliver, then HostMachine::signal_interrupt).
  // Returns why the front end cannot run (empty on success); nothing is
  // changed then.
  virtual std::string open(HostMachine& machine) = 0;
  // Stops input and restores what open changed; what the screen shows stays.
  virtual void close() = 0;
  // Why output was lost (a write error on stdout), empty when every byte was
  // written; asked after close().
  virtual std::string output_problem() const { return {}; }
  // Runs `program` (the program and its end on the machine) between open and
  // close and returns its exit status. Here on the calling thread; a front
  // end whose own work must keep the main thread runs it on another.
  virtual int run(const std::function<int()>& program) { return program(); }
};

// Which front end to make.
enum class FrontEndChoice : uint8_t { by_streams, window };

// The window when asked for; else the terminal front end when stdin and
// stdout are terminals, else the stream front end.
std::unique_ptr<FrontEnd> make_front_end(FrontEndChoice choice = FrontEndChoice::by_streams);

}  // namespace host
