// Running small programs of a test's own on the virtual machine. A test
// writes the program's steps as a lambda; run_on() runs it through the real
// program entry (start sequence, end steps) and returns the exit status.
#pragma once

#include <functional>
#include <string_view>

#include "runtime/program.h"
#include "runtime/virtual/virtual_machine.h"

namespace test_support {

// The body of the program that run_on() is running.
inline std::function<void()>& current_body() {
  static std::function<void()> body;
  return body;
}

// Runs `body` as a program on `machine` (virtual, or a host machine);
// returns the exit status.
inline int run_on(pc::Machine& machine, std::function<void()> body,
                  std::string_view name = "test program") {
  current_body() = std::move(body);
  rt::Program program;
  program.name = name;
  program.body = [] { current_body()(); };
  const int status = rt::run_program(machine, program);
  current_body() = nullptr;
  return status;
}

// A virtual machine whose cursor starts at the top-left cell of a blank
// screen, as after a `cls` in the shell.
inline void home_cursor(virt::VirtualMachine& vm) { vm.video().set_cursor_position(0, 0); }

}  // namespace test_support
