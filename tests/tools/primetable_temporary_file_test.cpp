// The file a replacement is written into: an anonymous one has no name
// until it is committed, and a named one is removed by every terminating
// signal that can be caught, while a signal the caller ignores stays
// ignored. The named file is watched in a child process that waits with
// the file open, so each signal finds it there and nothing depends on timing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/primetable_test_support.h"
#include "tools/primetable/temporary_file.h"

namespace primetable {
namespace {

using namespace primetable_test;

// Forks a child that ignores the signals `ignored`, creates a named
// TemporaryFile for `final_path`, writes a byte into it, reports on `ready`
// and then waits to be ended. Returns the child's id once the file exists.
pid_t start_waiting_child(const std::string& final_path, const std::vector<int>& ignored) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int signal_number : ignored) signal(signal_number, SIG_IGN);
    TemporaryFile file(final_path, nullptr, TemporaryNaming::named);
    const char byte = 'x';
    if (write(file.fd(), &byte, 1) != 1 || write(ready[1], &byte, 1) != 1) _exit(127);
    for (;;) pause();
  }
  close(ready[1]);
  char byte;
  const bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return started ? pid : -1;
}

// The signal that ended the process `pid`, or 0 when it exited.
int ending_signal(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(PrimetableTemporaryFile, EveryTerminatingSignalRemovesTheNamedFile) {
  // Not SIGSEGV, SIGBUS or SIGFPE: the sanitizer build reports those itself and exits.
  const int signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,      SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE, SIGABRT, SIGTRAP,      SIGSYS,
                         SIGIO,   SIGPWR,    SIGSTKFLT, SIGRTMIN, SIGRTMIN + 3, SIGRTMAX};
  for (int signal_number : signals) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    const pid_t pid = start_waiting_child(dir / "PRIMES.DAT", {});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(dir.entries().size(), 1u);  // the hidden file
    kill(pid, signal_number);
    EXPECT_EQ(ending_signal(pid), signal_number);
    EXPECT_TRUE(dir.entries().empty());
  }
}

TEST(PrimetableTemporaryFile, SignalsTheCallerIgnoresStayIgnored) {
  TempDir dir;
  const pid_t pid = start_waiting_child(dir / "PRIMES.DAT", {SIGHUP, SIGUSR1});
  ASSERT_GT(pid, 0);
  kill(pid, SIGHUP);
  kill(pid, SIGUSR1);
  kill(pid, SIGTERM);  // sent last, delivered last: the others did not end the child
  EXPECT_EQ(ending_signal(pid), SIGTERM);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(PrimetableTemporaryFile, AnAnonymousFileHasNoNameUntilCommitted) {
  TempDir dir;
  if (!offers_unnamed_files(dir.path())) GTEST_SKIP() << "no O_TMPFILE here";
  {
    TemporaryFile file(dir / "PRIMES.DAT", nullptr);
    ASSERT_TRUE(file.anonymous());
    ASSERT_EQ(write(file.fd(), "abcd", 4), 4);
    EXPECT_TRUE(dir.entries().empty());
  }
  EXPECT_TRUE(dir.entries().empty());  // dropped unnamed

  TemporaryFile file(dir / "PRIMES.DAT", nullptr);
  ASSERT_EQ(write(file.fd(), "abcd", 4), 4);
  file.commit();
  EXPECT_EQ(dir.entries(), std::set<std::string>{"PRIMES.DAT"});
  EXPECT_EQ(read_bytes(dir / "PRIMES.DAT"), (Bytes{'a', 'b', 'c', 'd'}));
}

}  // namespace
}  // namespace primetable
