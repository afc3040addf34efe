// The choice of front end is made once: the window when the command asks
// for it, else from what stdin and stdout are: both terminals give the
// terminal front end; a pipe or file on either side gives the stream front
// end, so that scripts see plain lines of text.
#include "runtime/host/front_end.h"

#include <errno.h>
#include <unistd.h>

#include "runtime/host/stream/stream_front_end.h"
#include "runtime/host/terminal/terminal_front_end.h"
#include "runtime/host/window/window_front_end.h"

namespace host {

std::unique_ptr<FrontEnd> make_front_end(FrontEndChoice choice) {
  if (choice == FrontEndChoice::window) return std::make_unique<WindowFrontEnd>(program_invocation_short_name);
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    return std::make_unique<TerminalFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<StreamFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace host
