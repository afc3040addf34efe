// primetable: writes or checks PRIMES.DAT. The work lives in the library
// beside this file; main only turns the command line into a call, prints
// the result, and is the one place where an Error becomes a message and
// an exit status. The progress line is erased before the result is printed.
#include <cstdio>
#include <exception>
#include <span>
#include <string>

#include "tools/primetable/arguments.h"
#include "tools/primetable/error.h"
#include "tools/primetable/progress.h"
#include "tools/primetable/table_checker.h"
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
      const TableSummary table = [&] {
        ProgressMeter meter("writing " + command.path, ProgressDisplay::stderr_if_tty);
        return write_table(command.path, command.request, meter.callback());
      }();
      std::printf("%s: %llu cells, the highest prime %llu\n", command.path.c_str(),
                  static_cast<unsigned long long>(table.count),
                  static_cast<unsigned long long>(table.highest_prime));
      return ExitStatus::success;
    }
    case Action::check: {
      const CheckResult result = [&] {
        ProgressMeter meter("checking " + command.path, ProgressDisplay::stderr_if_tty);
        return check_table(command.path, meter.callback());
      }();
      if (result.fault != Fault::none) {
        std::fprintf(stderr, "primetable: %s: %s\n", command.path.c_str(), result.message.c_str());
        return ExitStatus::invalid_table;
      }
      std::printf("%s: %s\n", command.path.c_str(), result.message.c_str());
      return ExitStatus::success;
    }
  }
  return ExitStatus::failure;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc - 1) : 0;
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), count);
    return static_cast<int>(run(parse_arguments(arguments)));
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
