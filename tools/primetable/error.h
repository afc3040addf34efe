// The tool's one error type. Every failure (a usage mistake, a file that
// cannot be written or read) is thrown as an Error that carries the exit
// status it ends the process with; main catches it at one place and prints
// its message. A table that fails --check is not an Error: it is the
// check's result.
#pragma once

#include <stdexcept>
#include <string>

namespace primetable {

// Exit statuses of the tool, as listed in its help and man page.
enum class ExitStatus : int {
  success = 0,
  invalid_table = 1,  // --check found a fault in the table
  usage = 2,          // bad command line: unknown option, bad number, limit out of range
  failure = 3,        // a file could not be created, written, read or renamed
};

// A failure with the message to show (without the program name) and its exit status.
class Error : public std::runtime_error {
 public:
  Error(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  // The exit status this failure ends the process with.
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

// An Error with status `failure` for a system call that failed: "what: strerror(errno_value)".
Error system_error(const std::string& what, int errno_value);

}  // namespace primetable
