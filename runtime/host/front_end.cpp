// The choice of front end is made once, from what stdin and stdout are: both
// terminals give the terminal front end; a pipe or file on either side gives
// the stream front end, so that scripts see plain lines of text.
#include "runtime/host/front_end.h"

#include <unistd.h>

#include "runtime/host/stream/stream_front_end.h"
#include "runtime/host/terminal/terminal_front_end.h"

namespace host {

std::unique_ptr<FrontEnd> make_front_end() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    return std::make_unique<TerminalFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<StreamFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace host
