// The built primetable binary, run the way a user runs it: its output
// lines, its exit statuses, and that an interrupted run leaves the old
// table in place and no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/primetable_test_support.h"

namespace {

using primetable_test::Bytes;
using primetable_test::cells_to_bytes;
using primetable_test::read_bytes;
using primetable_test::reference_cells;
using primetable_test::TempDir;
using primetable_test::write_bytes;

constexpr const char* binary = SUITE_BIN_DIR "/primetable";

// Starts primetable in `directory` with `arguments`, its stdout and stderr
// going to the files `out` and `err`; returns its process id.
pid_t start(const std::string& directory, const std::vector<std::string>& arguments,
            const std::string& out, const std::string& err) {
  std::vector<char*> argv{const_cast<char*>(binary)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    execv(binary, argv.data());
    _exit(127);
  }
  return pid;
}

struct Outcome {
  int status;  // exit status, or -1 when ended by a signal
  std::string out;
  std::string err;
};

// Runs primetable with `arguments` in `dir`/work (created if needed) and waits for it.
Outcome run_tool(const TempDir& dir, const std::vector<std::string>& arguments) {
  mkdir((dir / "work").c_str(), 0755);
  const pid_t pid = start(dir / "work", arguments, dir / "out", dir / "err");
  int status = 0;
  waitpid(pid, &status, 0);
  const auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(read_bytes(dir / "out")),
                 text(read_bytes(dir / "err"))};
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
  EXPECT_EQ(primetable_test::TempDir::entries_of(dir / "work"), std::set<std::string>{"BAD.DAT"});
}

TEST(PrimetableCommand, HelpNamesEveryOption) {
  TempDir dir;
  const Outcome help = run_tool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: primetable --below LIMIT [-o FILE]\n"));
  for (const char* option : {"--below", "--count", "--output", "--check", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// Whether `directory` holds a hidden file (the temporary table) with data in it.
bool temporary_file_has_data(const std::string& directory) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    const std::uintmax_t size = entry.file_size(ignored);
    if (entry.path().filename().string().starts_with(".") && !ignored && size > 0) return true;
  }
  return false;
}

TEST(PrimetableCommand, InterruptedRunLeavesTheOldTableAndNoTemporaryFile) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    mkdir((dir / "work").c_str(), 0755);
    const Bytes old_table = cells_to_bytes(reference_cells(30));
    write_bytes(dir / "work/PRIMES.DAT", old_table);
    // The full table takes a good fraction of a second; the signal comes
    // once the temporary file holds its first block, in the middle of the run.
    const pid_t pid = start(dir / "work", {"--below", "2147483648"}, dir / "out", dir / "err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!temporary_file_has_data(dir / "work") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    kill(pid, signal_number);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal; status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(primetable_test::TempDir::entries_of(dir / "work"),
              std::set<std::string>{"PRIMES.DAT"});
    EXPECT_TRUE(read_bytes(dir / "work/PRIMES.DAT") == old_table);
  }
}

}  // namespace
