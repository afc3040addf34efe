// The program entry: start checks, start sequence, the program's own steps,
// and `end_program` with the end steps that services register. A program is
// a function; `end_program` never returns but unwinds to the entry by
// throwing ProgramEnd, which the entry turns into the exit status.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/machine.h"

namespace rt {

// A program as the entry runs it.
struct Program {
  std::string_view name;
  // The program's steps.
  void (*body)() = nullptr;
  // Sets every program variable to 0 and every string to empty.
  void (*reset_variables)() = nullptr;
  // Memory the program needs from DOS (the "Program too big" check).
  uint32_t memory_needed_bytes = 64 * 1024;
};

// Exit statuses. A run-time error exits with its code (1..255).
constexpr int exit_normal = 0;
constexpr int exit_start_check_failed = 1;

// Thrown by end_program to unwind to the entry; carries the exit status.
struct ProgramEnd {
  int exit_status = exit_normal;
};

// Runs `program` on `machine` and returns its exit status.
int run_program(pc::Machine& machine, const Program& program);

// The machine the running program is on.
pc::Machine& machine();

// The normal end: end steps, screen and handlers restored, exit status 0.
[[noreturn]] void end_program();
// The same end with another exit status (the fatal path's).
[[noreturn]] void end_program(int exit_status);

// Whether end_program has begun.
bool program_is_ending();

// Called once as end_program begins, before its end steps, with the screen
// as the program left it (the host's --screenshot takes its picture here).
// Kept across runs; null: nothing is called.
void set_ending_observer(void (*observer)(const pc::Machine& machine));

// The end steps, run by end_program in this order.
enum class EndStep : uint8_t { tone_player, timer_hook, file_channels };
// Registers (or replaces) the routine of an end step.
void register_end_step(EndStep step, void (*routine)());
// Runs one end step now if it is registered, and unregisters it.
void run_end_step(EndStep step);

// What the start sequence found out about the hardware (environment
// variables force each answer on or off).
struct Hardware {
  pc::DosVersion dos_version;
  bool coprocessor = true;         // "87"
  bool enhanced_keyboard = true;   // 101KEY
  bool cga_snow_check = false;     // CGASNOWCHK
  pc::Adapter adapter = pc::Adapter::vga;  // VGA, HERC
};

// The hardware found at start.
const Hardware& hardware();

}  // namespace rt
