// The command around a program. Argument handling is deliberately tiny: the
// programs take no arguments, as on the PC; the host's options only change
// how the PC is shown.
#include "runtime/host/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "runtime/host/front_end.h"
#include "runtime/host/host_dos.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/host/pixels/png.h"
#include "runtime/host/pixels/render.h"
#include "runtime/host/table_advice.h"

#ifndef SUITE_VERSION
#define SUITE_VERSION "0.1.0"
#endif

namespace host {

namespace {

constexpr int exit_usage = 2;
// Output was lost (a write error on stdout) in a program that ended well.
constexpr int exit_output_lost = 1;
constexpr int exit_screenshot_failed = 1;
constexpr std::string_view screenshot_option = "--screenshot";

void print_help(const rt::Program& program, const CommandHelp& help) {
  const std::string name(program.name);
  std::printf("Usage: %s [--screenshot FILE] | --help | --version\n\n%.*s\n", name.c_str(),
              static_cast<int>(help.summary.size()), help.summary.data());
  if (!help.details.empty())
    std::printf("\n%.*s\n", static_cast<int>(help.details.size()), help.details.data());
  std::printf("\nOptions (they change how the PC is shown, never what the program does):\n"
              "  --screenshot FILE  when the program ends, save the PC screen as it stood then\n"
              "                     as a PNG image (640 x 350 for the graphics screen, 720 x 400\n"
              "                     for the text screen)\n"
              "  -h, --help         show this text\n"
              "  --version          show the version\n");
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

// The picture of the screen at the moment the end steps began, for
// --screenshot; rendered there, written once the front end has closed.
std::optional<pixels::Image>& screenshot() {
  static std::optional<pixels::Image> image;
  return image;
}

void take_screenshot(const pc::Machine& machine) { screenshot() = pixels::render_screen(machine.video()); }

}  // namespace

int run_command(int argc, char** argv, const rt::Program& program, const CommandHelp& help) {
  const std::string name(program.name);
  std::optional<std::string> screenshot_path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argc == 2 && (argument == "--help" || argument == "-h")) {
      print_help(program, help);
      return stdout_written(name) ? rt::exit_normal : exit_output_lost;
    }
    if (argc == 2 && argument == "--version") {
      std::printf("%s %s\n", name.c_str(), SUITE_VERSION);
      return stdout_written(name) ? rt::exit_normal : exit_output_lost;
    }
    if (argument == screenshot_option && i + 1 < argc && !screenshot_path) {
      screenshot_path = argv[++i];
      continue;
    }
    if (argument.starts_with(screenshot_option) && argument[screenshot_option.size()] == '=' && !screenshot_path) {
      screenshot_path = std::string(argument.substr(screenshot_option.size() + 1));
      continue;
    }
    std::fprintf(stderr, "%s: unknown or incomplete argument '%s' (try --help)\n", name.c_str(), argv[i]);
    return exit_usage;
  }
  if (screenshot_path && screenshot_path->empty()) {
    std::fprintf(stderr, "%s: --screenshot needs a file name\n", name.c_str());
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
  if (screenshot_path) rt::set_ending_observer(take_screenshot);
  const int status = rt::run_program(machine, program);
  machine.stop_tick_source();
  machine.video().attach(nullptr);
  front_end->close();
  if (const std::string advice = table_advice.after_run(); !advice.empty())
    std::fprintf(stderr, "%s: %s\n", name.c_str(), advice.c_str());
  if (screenshot_path && screenshot()) {
    try {
      pixels::write_png(*screenshot_path, *screenshot());
    } catch (const std::exception& e) {
      // A run-time error's status stands; a clean end says that the picture
      // asked for is missing.
      std::fprintf(stderr, "%s: screenshot not saved: %s\n", name.c_str(), e.what());
      if (status == rt::exit_normal) return exit_screenshot_failed;
    }
  }
  if (const std::string problem = front_end->output_problem(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    if (status == rt::exit_normal) return exit_output_lost;
  }
  return status;
}

}  // namespace host
