// Starting a program as a whole process, for the benchmarks that time one
// from spawn to exit: in the table's directory, its stdin and stdout on the
// descriptors the benchmark gives (or /dev/null), with the time it started.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace bench_processes {

// A started process and the moment just before it was spawned.
struct Started {
  pid_t pid = 0;
  std::chrono::steady_clock::time_point at;
};

// The descriptor that stands for /dev/null in `spawn_in`.
constexpr int dev_null = -1;

// Spawns `program` (no arguments) in `directory` with stdin on `stdin_fd`
// and stdout on `stdout_fd` (each dev_null, or a descriptor); ends the
// benchmark with a message when it cannot. The benchmark's own working
// directory is the same afterwards.
inline Started spawn_in(const std::filesystem::path& directory, const std::string& program,
                        int stdin_fd = dev_null, int stdout_fd = dev_null) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd == dev_null)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  if (stdout_fd == dev_null)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  Started started;
  started.at = std::chrono::steady_clock::now();
  if (const int error = posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv, environ); error != 0) {
    errno = error;  // posix_spawn returns its error rather than setting errno
    std::perror(program.c_str());
    std::exit(1);
  }
  std::filesystem::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// The seconds from `started.at` to now.
inline double seconds_since(const Started& started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started.at).count();
}

}  // namespace bench_processes
