// The command line of primetable. Parsing is strict, as a tool that writes
// a 420 MB file should be: a number is decimal digits and nothing else, an
// option may appear once, and every mistake is an Error with status
// `usage` whose message says what was wrong.
#pragma once

#include <span>
#include <string>

#include "tools/primetable/table_request.h"

namespace primetable {

// The file a table is written to unless -o names another.
inline constexpr const char* default_table_name = "PRIMES.DAT";

// The line --version prints.
inline constexpr const char* version_line = "primetable 0.1.0";

// What a command line asks for.
enum class Action { write, check, help, version };

// A parsed command line.
struct Command {
  Action action;
  TableRequest request;  // the table to write (Action::write)
  std::string path;      // the file to write or check
};

// Parses the arguments after the program name. Throws an Error with status
// `usage` on any mistake, including a refused request (see validate_request).
Command parse_arguments(std::span<const char* const> arguments);

// The text --help prints.
std::string help_text();

}  // namespace primetable
