// The command around a program. Argument handling is deliberately tiny: the
// programs take no arguments, as on the PC; the host's options, one table
// for every program, only change how the PC is shown.
#include "runtime/host/entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// What the host's options chose.
struct HostOptions {
  FrontEndChoice front_end = FrontEndChoice::by_streams;
  std::optional<std::string> screenshot_path;
};

// One host option: its name, the name of its value (empty: it takes none),
// its text in --help (lines after the first are indented under it), and
// what it sets. Each option may be given once.
struct HostOption {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  bool (*given)(const HostOptions& options);
  void (*apply)(HostOptions& options, std::string_view value);
};

constexpr HostOption host_options[] = {
    {"--screenshot", "FILE",
     "when the program ends, save the PC screen as it stood then\n"
     "as a PNG image (640 x 350 for the graphics screen, 720 x 400\n"
     "for the text screen)",
     [](const HostOptions& options) { return options.screenshot_path.has_value(); },
     [](HostOptions& options, std::string_view value) { options.screenshot_path = std::string(value); }},
    {"--window", "",
     "show the PC in a desktop window, pixel for pixel, with\n"
     "every key and the real lock states",
     [](const HostOptions& options) { return options.front_end == FrontEndChoice::window; },
     [](HostOptions& options, std::string_view) { options.front_end = FrontEndChoice::window; }},
};

// The environment variable that chooses the front end, and its one value.
constexpr const char* front_end_variable = "PRIMES_FRONT_END";
constexpr std::string_view window_value = "window";

// Column of the option texts in --help.
constexpr int help_column = 21;

void print_option(std::string_view names, std::string_view text) {
  std::printf("  %-*.*s", help_column - 2, static_cast<int>(names.size()), names.data());
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) std::printf("%*s", help_column, "");
    std::printf("%.*s\n", static_cast<int>(end - start), text.data() + start);
    start = end + 1;
  }
}

void print_help(const rt::Program& program, const CommandHelp& help) {
  const std::string name(program.name);
  std::string usage;
  for (const HostOption& option : host_options) {
    usage += '[';
    usage.append(option.name);
    if (!option.value_name.empty()) {
      usage += ' ';
      usage.append(option.value_name);
    }
    usage += "] ";
  }
  std::printf("Usage: %s %s| --help | --version\n\n%.*s\n", name.c_str(), usage.c_str(),
              static_cast<int>(help.summary.size()), help.summary.data());
  if (!help.details.empty())
    std::printf("\n%.*s\n", static_cast<int>(help.details.size()), help.details.data());
  std::printf("\nOptions (they change how the PC is shown, never what the program does):\n");
  for (const HostOption& option : host_options) {
    std::string names(option.name);
    if (!option.value_name.empty()) {
      names += ' ';
      names.append(option.value_name);
    }
    print_option(names, option.help);
  }
  print_option("-h, --help", "show this text");
  print_option("--version", "show the version");
}

// Takes the host option at argv[i] (and its value, as the next argument or
// after '='), advancing i past it; false when argv[i] is no option, the
// option was given already or its value is missing.
bool take_host_option(int argc, char** argv, int& i, HostOptions& options) {
  const std::string_view argument = argv[i];
  for (const HostOption& option : host_options) {
    if (!argument.starts_with(option.name) || option.given(options)) continue;
    const std::string_view rest = argument.substr(option.name.size());
    if (option.value_name.empty()) {
      if (!rest.empty()) continue;
      option.apply(options, {});
      return true;
    }
    if (rest.empty() && i + 1 < argc) {
      option.apply(options, argv[++i]);
      return true;
    }
    if (rest.starts_with('=')) {
      option.apply(options, rest.substr(1));
      return true;
    }
  }
  return false;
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
  HostOptions options;
  if (const char* value = std::getenv(front_end_variable); value != nullptr && *value != '\0') {
    if (value != window_value) {
      std::fprintf(stderr, "%s: %s must be %s or unset, not '%s'\n", name.c_str(), front_end_variable,
                   window_value.data(), value);
      return exit_usage;
    }
    options.front_end = FrontEndChoice::window;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      print_help(program, help);
      return stdout_written(name) ? rt::exit_normal : exit_output_lost;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", name.c_str(), SUITE_VERSION);
      return stdout_written(name) ? rt::exit_normal : exit_output_lost;
    }
    if (take_host_option(argc, argv, i, options)) continue;
    std::fprintf(stderr, "%s: unknown or incomplete argument '%s' (try --help)\n", name.c_str(), argv[i]);
    return exit_usage;
  }
  const std::optional<std::string>& screenshot_path = options.screenshot_path;
  if (screenshot_path && screenshot_path->empty()) {
    std::fprintf(stderr, "%s: --screenshot needs a file name\n", name.c_str());
    return exit_usage;
  }

  const TableAdvice table_advice;
  HostMachine machine(make_host_dos(), make_host_speaker());
  std::unique_ptr<FrontEnd> front_end = make_front_end(options.front_end);
  if (const std::string problem = open_front_end(*front_end, machine); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return rt::exit_start_check_failed;
  }
  machine.video().attach(front_end.get());
  if (screenshot_path) rt::set_ending_observer(take_screenshot);
  const int status = front_end->run([&] {
    const int program_status = rt::run_program(machine, program);
    machine.stop_tick_source();
    machine.video().attach(nullptr);
    return program_status;
  });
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
