// primetable: writes or checks PRIMES.DAT. The work lives in the library
// beside this file; main only turns the command line into a call, prints
// the result, and is the one place where an Error becomes a message and
// an exit status. The progress line is erased before the result is printed.
// Output that cannot be written is a failure too: standard output is
// flushed and checked before the status is given, the way coreutils do it,
// so `primetable --check T.DAT >/dev/full` does not report success.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>

#include "tools/primetable/arguments.h"
#include "tools/primetable/error.h"
#include "tools/primetable/progress.h"
#include "tools/primetable/quoting.h"
#include "tools/primetable/table_checker.h"
#include "tools/primetable/table_output.h"
#include "tools/primetable/table_writer.h"

namespace {

using namespace primetable;

ExitStatus run(const Command& command) {
  switch (command.action) {
    case Action::help:
      std::fputs(help_text().c_str(), stdout);
      return ExitStatus::success;
    case Action::version:
      std::printf("%s\n", version_line);
      return ExitStatus::success;
    case Action::write: {
      const std::string name =
          command.path == standard_output_name ? "standard output" : quote_name(command.path);
      const TableSummary table = [&] {
        ProgressMeter meter("writing " + name, ProgressDisplay::stderr_if_tty);
        return write_table(command.path, command.request, meter.callback());
      }();
      // Beside a table on standard output the summary goes to stderr, as a diagnostic.
      std::fprintf(table.went_to_standard_output ? stderr : stdout,
                   "%s%s: %llu cells, the highest prime %llu\n",
                   table.went_to_standard_output ? "primetable: " : "", name.c_str(),
                   static_cast<unsigned long long>(table.count),
                   static_cast<unsigned long long>(table.highest_prime));
      return ExitStatus::success;
    }
    case Action::check: {
      const std::string name = quote_name(command.path);
      const CheckResult result = [&] {
        ProgressMeter meter("checking " + name, ProgressDisplay::stderr_if_tty);
        return check_table(command.path, meter.callback());
      }();
      if (result.fault != Fault::none) {
        std::fprintf(stderr, "primetable: %s: %s\n", name.c_str(), result.message.c_str());
        return ExitStatus::invalid_table;
      }
      std::printf("%s: %s\n", name.c_str(), result.message.c_str());
      return ExitStatus::success;
    }
  }
  return ExitStatus::failure;
}

// Flushes standard output; a write that failed now or earlier is an Error.
void finish_standard_output() {
  if (std::fflush(stdout) != 0) throw system_error("write error", errno);
  if (std::ferror(stdout)) throw Error(ExitStatus::failure, "write error");
}

}  // namespace

int main(int argc, char** argv) {
  // Only the character classes: a file name is quoted by what the terminal can print.
  std::setlocale(LC_CTYPE, "");
  try {
    const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc - 1) : 0;
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), count);
    const ExitStatus status = run(parse_arguments(arguments));
    finish_standard_output();
    return static_cast<int>(status);
  } catch (const Error& error) {
    std::fprintf(stderr, "primetable: %s\n", error.what());
    if (error.status() == ExitStatus::usage)
      std::fputs("Try 'primetable --help' for more information.\n", stderr);
    return static_cast<int>(error.status());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "primetable: %s\n", error.what());
    return static_cast<int>(ExitStatus::failure);
  }
}
