// The command around a program. Argument handling is deliberately tiny: the
// programs take no arguments, as on the PC.
#include "runtime/host/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "runtime/host/front_end.h"
#include "runtime/host/host_dos.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/host/table_advice.h"

#ifndef SUITE_VERSION
#define SUITE_VERSION "0.1.0"
#endif

namespace host {

namespace {

constexpr int exit_usage = 2;
// Output was lost (a write error on stdout) in a program that ended well.
constexpr int exit_output_lost = 1;

void print_help(const rt::Program& program, const CommandHelp& help) {
  const std::string name(program.name);
  std::printf("Usage: %s [--help | --version]\n\n%.*s\n", name.c_str(), static_cast<int>(help.summary.size()),
              help.summary.data());
  if (!help.details.empty())
    std::printf("\n%.*s\n", static_cast<int>(help.details.size()), help.details.data());
}

// Opens the front end; returns why it cannot run, or an empty string. A
// host that runs out of descriptors, threads or memory while it starts has
// such a reason too, and does not crash.
std::string open_front_end(FrontEnd& front_end, HostMachine& machine) {
  try {
    return front_end.open(machine);
  } catch (const std::exception& failure) {
    return std::string("cannot start: ") + failure.what();
  }
}

// Whether stdout took every byte printed to it; says why not on stderr.
bool stdout_written(const std::string& name) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%s: write error: %s\n", name.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

int run_command(int argc, char** argv, const rt::Program& program, const CommandHelp& help) {
  const std::string name(program.name);
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && (argument == "--help" || argument == "-h")) {
      print_help(program, help);
      return stdout_written(name) ? rt::exit_normal : exit_output_lost;
    }
    if (argc == 2 && argument == "--version") {
      std::printf("%s %s\n", name.c_str(), SUITE_VERSION);
      return stdout_written(name) ? rt::exit_normal : exit_output_lost;
    }
    std::fprintf(stderr, "%s: takes no arguments (try --help)\n", name.c_str());
    return exit_usage;
  }

  const TableAdvice table_advice;
  HostMachine machine(make_host_dos(), make_host_speaker());
  std::unique_ptr<FrontEnd> front_end = make_front_end();
  if (const std::string problem = open_front_end(*front_end, machine); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return rt::exit_start_check_failed;
  }
  machine.video().attach(front_end.get());
  const int status = rt::run_program(machine, program);
  machine.stop_tick_source();
  machine.video().attach(nullptr);
  front_end->close();
  if (const std::string advice = table_advice.after_run(); !advice.empty())
    std::fprintf(stderr, "%s: %s\n", name.c_str(), advice.c_str());
  if (const std::string problem = front_end->output_problem(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    if (status == rt::exit_normal) return exit_output_lost;
  }
  return status;
}

}  // namespace host
