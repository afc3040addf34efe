// primegaps as a whole process on the full table, run on a pseudo-terminal
// (the terminal front end, drawing the graphics screen as symbols, sixel
// and kitty images) against the same scan through the stream front end
// (stdin and stdout on /dev/null), in alternating rounds; the best round of
// each gives the ratio. The benchmark is the terminal: it reads everything
// the program writes, as fast as it comes, and answers the queries of the
// front end's start (cursor position, device attributes) as a terminal
// without images would, so the kinds with images are forced by
// PRIMES_GRAPHICS.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_tables.h"

extern char** environ;

namespace {

constexpr int rounds = 3;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

double run_on_stream(const std::string& program, const std::filesystem::path& directory) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds_since(start);
}

// Counts the occurrences of `query` in what was read, across reads.
struct QueryWatch {
  std::string query, answer;
  std::string tail;
  int answered = 0;
  void scan(int master, const std::string& bytes) {
    const std::string text = tail + bytes;
    for (size_t at = text.find(query); at != std::string::npos; at = text.find(query, at + 1)) {
      if (at + query.size() <= tail.size()) continue;  // seen in the last read
      if (write(master, answer.data(), answer.size()) < 0) return;
      ++answered;
    }
    tail = text.substr(text.size() - std::min(text.size(), query.size() - 1));
  }
};

double run_on_terminal(const std::string& program, const std::filesystem::path& directory, const char* kind) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
  const std::string slave_name = ptsname(master);
  winsize size{};
  size.ws_row = 25, size.ws_col = 80, size.ws_xpixel = 640, size.ws_ypixel = 400;
  ioctl(master, TIOCSWINSZ, &size);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // the controlling terminal
    const int null = open("/dev/null", O_WRONLY);
    dup2(slave, 0), dup2(slave, 1), dup2(null, 2);
    ::close(master);
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    if (kind) setenv("PRIMES_GRAPHICS", kind, 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  QueryWatch watches[] = {{"\x1b[6n", "\x1b[25;1R", "", 0}, {"\x1b[c", "\x1b[?62;22c", "", 0}};
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t count = read(master, buffer.data(), buffer.size());
    if (count <= 0) break;  // EIO: the program has closed the terminal
    const std::string bytes(buffer.data(), static_cast<size_t>(count));
    for (QueryWatch& watch : watches) watch.scan(master, bytes);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = seconds_since(start);
  ::close(master);
  return seconds;
}

void primegaps_terminal_vs_stream(benchmark::State& state, const char* kind) {
  const std::filesystem::path directory = bench_tables::table_directory();
  const std::string primegaps = std::string(SUITE_BIN_DIR) + "/primegaps";
  double best_terminal = 1e300, best_stream = 1e300;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      best_terminal = std::min(best_terminal, run_on_terminal(primegaps, directory, kind));
      best_stream = std::min(best_stream, run_on_stream(primegaps, directory));
    }
  }
  state.counters["terminal_ms"] = 1000 * best_terminal;
  state.counters["stream_ms"] = 1000 * best_stream;
  state.counters["ratio"] = best_terminal / best_stream;
}
BENCHMARK_CAPTURE(primegaps_terminal_vs_stream, symbols, "symbols")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(primegaps_terminal_vs_stream, sixel, "sixel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(primegaps_terminal_vs_stream, kitty, "kitty")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
