// A program as a Linux command: the only arguments are -h or --help and
// --version; the front end is chosen by what stdin and stdout are; the exit
// status is the program's, and a line on stderr follows the screen when the
// prime table is unusable.
#pragma once

#include <string_view>

#include "runtime/program.h"

namespace host {

// Text of --help: one paragraph on what the program does.
struct CommandHelp {
  std::string_view summary;
  std::string_view details;
};

// Runs `program` on the host machine; returns the process exit status.
int run_command(int argc, char** argv, const rt::Program& program, const CommandHelp& help);

}  // namespace host
