// Running a test's own small program on the host machine through a front
// end, the way the command entry does: open, attach, run, detach, close.
// The DOS is the virtual one, so no test touches real files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "runtime/host/front_end.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/console.h"
#include "runtime/input.h"
#include "runtime/virtual/virtual_dos.h"
#include "tests/support/program_fixture.h"

namespace test_support {

// Runs `body` as a program through `front_end`; returns the exit status
// (-1 when the front end would not open).
inline int run_on_host(host::FrontEnd& front_end, std::function<void()> body) {
  host::HostMachine machine(std::make_unique<virt::VirtualDos>(), host::make_host_speaker());
  if (const std::string problem = front_end.open(machine); !problem.empty()) {
    ADD_FAILURE() << problem;
    return -1;
  }
  machine.video().attach(&front_end);
  current_body() = std::move(body);
  rt::Program program;
  program.name = "host test program";
  program.body = [] { current_body()(); };
  const int status = rt::run_program(machine, program);
  current_body() = nullptr;
  machine.stop_tick_source();
  machine.video().attach(nullptr);
  front_end.close();
  return status;
}

// A question-and-answer dialogue: asks for numbers and echoes each until 0.
inline void echo_dialogue() {
  for (;;) {
    const rt::float80 value = rt::input_number("Ref.  Number  ", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    rt::print_text("got");
    rt::print_number(value, rt::DigitBudget::long_integer);
    rt::end_line();
    if (value == 0) return;
  }
}

}  // namespace test_support
