// trap_demo: a small program for the terminal check of the event traps. A
// one-second timer trap counts its runs on row 1; Esc, trapped as key 15
// with the definition 00h 01h as the programs use it, ends the program. It
// ends by itself after a minute, so a check that goes wrong cannot hang.
#include <string>

#include "runtime/console.h"
#include "runtime/host/entry.h"
#include "runtime/statement.h"
#include "runtime/traps.h"
#include "runtime/wait.h"

namespace {

rt::int16 timer_runs = 0;
constexpr rt::int16 longest_run_seconds = 60;

void show_count() {
  STEP rt::set_cursor(1, 1);
  STEP rt::print_text("timer runs");
  STEP rt::print_number(timer_runs, rt::DigitBudget::short_integer);
}

void on_timer() {
  STEP ++timer_runs;
  STEP show_count();
}

void body() {
  STEP rt::clear_screen();
  STEP show_count();
  STEP rt::define_trap_key(15, std::string("\x00\x01", 2));
  STEP rt::set_key_handler(15, rt::end_program);
  STEP rt::key_trap_on(15);
  STEP rt::set_timer_handler(1, on_timer);
  STEP rt::timer_trap_on();
  while (timer_runs < longest_run_seconds) {
    STEP rt::wait_seconds(1);
  }
}

void reset_variables() { timer_runs = 0; }

constexpr rt::Program program{"trap_demo", body, reset_variables};

constexpr host::CommandHelp help{
    "Counts the runs of a one-second timer trap on the screen until Esc.",
    "A test program of the suite's end-to-end checks."};

}  // namespace

int main(int argc, char** argv) { return host::run_command(argc, argv, program, help); }
