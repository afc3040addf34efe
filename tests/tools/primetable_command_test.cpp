// The built primetable binary, run the way a user runs it: its output
// lines, its exit statuses, standard output as a target and as a place
// that can fail, quoted names, and that no way of ending a run leaves a
// file behind or touches the old table.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/primetable_test_support.h"

namespace {

using namespace primetable_test;

constexpr const char* binary = SUITE_BIN_DIR "/primetable";

// The cores a started run may use.
enum class Cores {
  all,
  one,  // pinned to one core: one writing thread, and a run long enough to interrupt
};

// Starts primetable in `directory` with `arguments`, its stdout and stderr
// on the descriptors `out_fd` and `err_fd`; returns its process id. The
// run dumps no core, whatever signal ends it.
pid_t start(const std::string& directory, const std::vector<std::string>& arguments, int out_fd,
            int err_fd, Cores cores = Cores::all) {
  std::vector<char*> argv{const_cast<char*>(binary)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (cores == Cores::one) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(sched_getcpu(), &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    execv(binary, argv.data());
    _exit(127);
  }
  return pid;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Outcome {
  int status;  // exit status, or -1 when ended by a signal
  std::string out;
  std::string err;
};

// The exit status of the ended process `pid`, or -1 when a signal ended it.
int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs primetable with `arguments` in `dir`/work (created if needed), its
// stdout on `out_path` opened with `flags`; `out` is what a regular file
// there holds afterwards.
Outcome run_tool(const TempDir& dir, const std::vector<std::string>& arguments,
                 const std::string& out_path, int flags = O_WRONLY | O_CREAT | O_TRUNC) {
  mkdir((dir / "work").c_str(), 0755);
  const int out_fd = open(out_path.c_str(), flags, 0644);
  const int err_fd = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(out_fd, 0);
  const int status = wait_for(start(dir / "work", arguments, out_fd, err_fd));
  close(out_fd);
  close(err_fd);
  const std::string out =
      std::filesystem::is_regular_file(out_path) ? text(read_bytes(out_path)) : "";
  return Outcome{status, out, text(read_bytes(dir / "err"))};
}

Outcome run_tool(const TempDir& dir, const std::vector<std::string>& arguments) {
  return run_tool(dir, arguments, dir / "out");
}

TEST(PrimetableCommand, WritesTheDefaultTableAndChecksIt) {
  TempDir dir;
  const Outcome written = run_tool(dir, {"--below", "30"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "PRIMES.DAT: 10 cells, the highest prime 29\n");
  EXPECT_EQ(written.err, "");
  EXPECT_TRUE(read_bytes(dir / "work/PRIMES.DAT") == cells_to_bytes(reference_cells(30)));

  const Outcome check = run_tool(dir, {"--check", "PRIMES.DAT"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "PRIMES.DAT: a sound table of 10 cells, the highest prime 29\n");
}

TEST(PrimetableCommand, ExitStatusesAndMessages) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--version"}, 0, "primetable 0.1.0\n", ""},
      {{"--check", "BAD.DAT"},
       1,
       "",
       "primetable: BAD.DAT: cell 1: the count record says 11, but the file holds 10 whole "
       "cells\n"},
      {{"--below", "2147483649"},
       2,
       "",
       "primetable: --below 2147483649 is above 2^31 (2147483648): its primes would not fit a "
       "signed 32-bit cell\nTry 'primetable --help' for more information.\n"},
      {{"--count", "105097566"},
       2,
       "",
       "primetable: --count 105097566 is more than the 105097565 primes below 2^31: the rest would "
       "not fit a signed 32-bit cell\nTry 'primetable --help' for more information.\n"},
      {{"--below", "30", "-o", "absent/PRIMES.DAT"},
       3,
       "",
       "primetable: cannot create a temporary file beside absent/PRIMES.DAT: No such file or "
       "directory\n"},
      {{"--check", "absent.dat"},
       3,
       "",
       "primetable: cannot open absent.dat: No such file or directory\n"},
  };
  TempDir dir;
  mkdir((dir / "work").c_str(), 0755);
  std::vector<int64_t> bad = reference_cells(30);
  bad[0] = 11;
  write_bytes(dir / "work/BAD.DAT", cells_to_bytes(bad));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const Outcome result = run_tool(dir, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"work", "out", "err"}));
  EXPECT_EQ(TempDir::entries_of(dir / "work"), std::set<std::string>{"BAD.DAT"});
}

TEST(PrimetableCommand, HelpNamesEveryOption) {
  TempDir dir;
  const Outcome help = run_tool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: primetable --below LIMIT [-o FILE]\n"));
  for (const char* option : {"--below", "--count", "--output", "--check", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(PrimetableCommand, NamesWithControlBytesAreQuotedInMessages) {
  // A name that would set the terminal's title if it were printed raw.
  const std::string hostile = "T\033]2;PWNED\a.DAT";
  const std::string quoted = "'T'$'\\033'']2;PWNED'$'\\a''.DAT'";
  TempDir dir;
  mkdir((dir / "work").c_str(), 0755);
  write_bytes(dir / "work/bad cell.dat", cells_to_bytes({3, 3, 6}));

  const Outcome missing = run_tool(dir, {"--check", hostile});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "primetable: cannot open " + quoted + ": No such file or directory\n");

  const Outcome written = run_tool(dir, {"--below", "30", "-o", hostile});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, quoted + ": 10 cells, the highest prime 29\n");
  const Outcome sound = run_tool(dir, {"--check", hostile});
  EXPECT_EQ(sound.out, quoted + ": a sound table of 10 cells, the highest prime 29\n");

  const Outcome faulty = run_tool(dir, {"--check", "bad cell.dat"});
  EXPECT_EQ(faulty.status, 1);
  EXPECT_EQ(faulty.err,
            "primetable: 'bad cell.dat': cell 3: holds 6, but the prime due there is 5\n");

  const Outcome cited = run_tool(dir, {"--below", "30", "\033[2J"});
  EXPECT_EQ(cited.status, 2);
  EXPECT_EQ(cited.err,
            "primetable: unexpected argument ''$'\\033''[2J'\n"
            "Try 'primetable --help' for more information.\n");
}

TEST(PrimetableCommand, MinusWritesTheTableToStandardOutput) {
  // 2^26 has four slices of work, so several threads write into standard output.
  const Bytes table = cells_to_bytes(reference_cells(uint64_t{1} << 26));
  TempDir dir;
  const Outcome fresh = run_tool(dir, {"--below", "67108864", "-o", "-"}, dir / "table");
  EXPECT_EQ(fresh.status, 0);
  EXPECT_TRUE(read_bytes(dir / "table") == table);
  EXPECT_EQ(fresh.err, "primetable: standard output: 3957809 cells, the highest prime 67108859\n");

  // Appended behind what a file holds already, through "-" and through /dev/stdout.
  const Bytes small = cells_to_bytes(reference_cells(30));
  for (const char* target : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(target);
    write_bytes(dir / "log", Bytes{'H', 'E', 'A', 'D'});
    const Outcome appended =
        run_tool(dir, {"--below", "30", "-o", target}, dir / "log", O_WRONLY | O_APPEND);
    EXPECT_EQ(appended.status, 0);
    Bytes expected{'H', 'E', 'A', 'D'};
    expected.insert(expected.end(), small.begin(), small.end());
    EXPECT_TRUE(read_bytes(dir / "log") == expected);
  }
  EXPECT_EQ(TempDir::entries_of(dir / "work"), std::set<std::string>{});
}

TEST(PrimetableCommand, DevStdoutOnAPipeIsWrittenNotReplaced) {
  TempDir dir;
  mkdir((dir / "work").c_str(), 0755);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int err_fd = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid =
      start(dir / "work", {"--count", "10", "-o", "/dev/stdout"}, pipe_fds[1], err_fd);
  close(pipe_fds[1]);
  close(err_fd);
  Bytes received;
  unsigned char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    received.insert(received.end(), buffer, buffer + got);
  close(pipe_fds[0]);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_TRUE(received == cells_to_bytes(reference_cells(30)));
  EXPECT_EQ(text(read_bytes(dir / "err")),
            "primetable: /dev/stdout: 10 cells, the highest prime 29\n");
  struct stat status;
  ASSERT_EQ(lstat("/dev/stdout", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(PrimetableCommand, AFailedWriteToStandardOutputIsAFailure) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--check", "PRIMES.DAT"}, "primetable: write error: No space left on device\n"},
      {{"--below", "30"}, "primetable: write error: No space left on device\n"},
      {{"--version"}, "primetable: write error: No space left on device\n"},
      {{"--help"}, "primetable: write error: No space left on device\n"},
      {{"--below", "30", "-o", "-"},
       "primetable: cannot write standard output: No space left on device\n"},
  };
  TempDir dir;
  mkdir((dir / "work").c_str(), 0755);
  write_bytes(dir / "work/PRIMES.DAT", cells_to_bytes(reference_cells(30)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Outcome result = run_tool(dir, c.arguments, "/dev/full", O_WRONLY);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, c.err);
  }
}

// The bytes the process `pid` has written so far (the wchar line of its
// /proc io record), or 0 while it cannot be read.
uint64_t bytes_written(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

TEST(PrimetableCommand, NoWayOfDyingLeavesAFileOrTouchesTheOldTable) {
  // SIGKILL cannot be caught, so only an unnamed file survives it; the
  // others end a process by default.
  for (int signal_number : {SIGKILL, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    if (signal_number == SIGKILL && !offers_unnamed_files(dir.path())) continue;
    mkdir((dir / "work").c_str(), 0755);
    const Bytes old_table = cells_to_bytes(reference_cells(30));
    bool interrupted = false;
    // On one core the full table takes a good fraction of a second; the
    // signal comes once 8 MiB of it are written. A run that still ends
    // first (a stalled machine) is tried again.
    for (int attempt = 0; attempt < 20 && !interrupted; ++attempt) {
      write_bytes(dir / "work/PRIMES.DAT", old_table);
      const int out_fd = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const pid_t pid = start(dir / "work", {"--below", "2147483648"}, out_fd, out_fd, Cores::one);
      close(out_fd);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      int status = 0;
      bool ended = false;
      while (bytes_written(pid) < (8u << 20) && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (!ended) {
        kill(pid, signal_number);
        waitpid(pid, &status, 0);
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
      interrupted = true;
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), signal_number);
      EXPECT_EQ(TempDir::entries_of(dir / "work"),
                std::set<std::string>{"PRIMES.DAT"});
      EXPECT_TRUE(read_bytes(dir / "work/PRIMES.DAT") == old_table);
    }
    EXPECT_TRUE(interrupted) << "every run ended before its signal";
  }
}

}  // namespace
