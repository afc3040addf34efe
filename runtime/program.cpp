// The program entry and its end. The start sequence runs in the order of
// the PC run-time: find the hardware, take over the interrupt handlers,
// make the start checks, zero the program, read the screen, run. Every way
// out (the program's end, an Esc handler, Ctrl+Break, a run-time error)
// passes end_program, which throws ProgramEnd back to run_program.
#include "runtime/program.h"

#include <array>
#include <new>
#include <optional>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/statement.h"
#include "runtime/traps.h"

namespace rt {

namespace {

pc::Machine* current_machine = nullptr;
Hardware found_hardware;
std::array<void (*)(), 3> end_steps{};
bool ending = false;
void (*ending_observer)(const pc::Machine&) = nullptr;

// An environment variable that forces a detection result: a value beginning
// with Y or T (either case) forces it on, N or F off; anything else leaves
// the detection alone.
std::optional<bool> forced(std::string_view name) {
  const std::optional<std::string> value = current_machine->environment(name);
  if (!value || value->empty()) return std::nullopt;
  switch ((*value)[0]) {
    case 'Y': case 'y': case 'T': case 't': return true;
    case 'N': case 'n': case 'F': case 'f': return false;
    default: return std::nullopt;
  }
}

// The adapter class: the machine's own, unless VGA or HERC forces another.
pc::Adapter detect_adapter(pc::Adapter detected) {
  const std::optional<bool> vga = forced("VGA");
  const std::optional<bool> hercules = forced("HERC");
  if (vga == true) return pc::Adapter::vga;
  if (hercules == true) return pc::Adapter::hercules;
  if (vga == false && detected == pc::Adapter::vga) return pc::Adapter::ega;
  if (hercules == false && detected == pc::Adapter::hercules) return pc::Adapter::monochrome;
  return detected;
}

void detect_hardware() {
  pc::Machine& m = *current_machine;
  found_hardware = Hardware{};
  found_hardware.dos_version = m.dos().version();
  found_hardware.coprocessor = forced("87").value_or(true);
  found_hardware.enhanced_keyboard = forced("101KEY").value_or(true);
  found_hardware.adapter = detect_adapter(m.video().adapter());
  found_hardware.cga_snow_check = forced("CGASNOWCHK").value_or(found_hardware.adapter == pc::Adapter::cga);
}

void take_over_handlers() {
  install_keyboard_hook();
  current_machine->dos().set_critical_error_handler(record_critical_error);
}

void give_back_handlers() {
  remove_keyboard_hook();
  current_machine->dos().set_critical_error_handler(nullptr);
}

// A failed start check: the message through DOS, the handlers given back,
// and the process ends before the program's first step.
int fail_start_check(std::string_view message) {
  current_machine->dos().print_string(message);
  give_back_handlers();
  return exit_start_check_failed;
}

void reset_services(const Program& program) {
  if (program.reset_variables) program.reset_variables();
  end_steps = {};
  ending = false;
  reset_mask();
  reset_file_table();
  reset_event_traps();
  break_request.store(false);
  clear_deferred_error();
  reset_floating_point();
  attention.fetch_and(attention_bit::machine);
  program_location = 0;
}

int run_steps(const Program& program) {
  try {
    try {
      detect_hardware();
      take_over_handlers();
      if (found_hardware.dos_version.major < 2) return fail_start_check("No DOS 2.0+");
      if (current_machine->dos().available_memory_bytes() < program.memory_needed_bytes)
        return fail_start_check("Program too big");
      reset_services(program);
      load_console_from_bios();
      if (current_machine->video().in_text_mode()) current_machine->video().set_cursor_visible(false);
      act_on_break_request();
      program.body();
      end_program();
    } catch (const std::bad_alloc&) {
      raise_run_error(error_code::out_of_memory);
    }
  } catch (const ProgramEnd& end) {
    return end.exit_status;
  }
}

}  // namespace

int run_program(pc::Machine& machine, const Program& program) {
  current_machine = &machine;
  return run_steps(program);
}

pc::Machine& machine() { return *current_machine; }

const Hardware& hardware() { return found_hardware; }

bool program_is_ending() { return ending; }

void set_ending_observer(void (*observer)(const pc::Machine&)) { ending_observer = observer; }

void register_end_step(EndStep step, void (*routine)()) { end_steps[static_cast<size_t>(step)] = routine; }

void run_end_step(EndStep step) {
  void (*routine)() = end_steps[static_cast<size_t>(step)];
  end_steps[static_cast<size_t>(step)] = nullptr;
  if (routine == nullptr) return;
  try {
    routine();
  } catch (const ProgramEnd&) {
    // A failure while ending is not reported; the remaining steps still run.
  } catch (const std::bad_alloc&) {
  }
}

[[noreturn]] void end_program() { end_program(exit_normal); }

[[noreturn]] void end_program(int exit_status) {
  if (ending) throw ProgramEnd{exit_status};
  ending = true;
  if (ending_observer) ending_observer(*current_machine);
  // 1. The end steps, in their fixed order.
  run_end_step(EndStep::tone_player);
  run_end_step(EndStep::timer_hook);
  run_end_step(EndStep::file_channels);
  // 2. Cursor and shape of start-up; the start-up mode if it was changed.
  Console& con = console();
  pc::Video& video = current_machine->video();
  if (video.mode() != con.start_mode)
    video.set_mode(con.start_mode);  // clears the screen and homes the cursor
  else
    place_hardware_cursor();
  video.set_cursor_shape(con.cursor_shape);
  video.set_cursor_visible(!con.cursor_suppressed);
  // 3. The handlers taken over at start.
  give_back_handlers();
  video.present(pc::Display::Urgency::waiting);
  throw ProgramEnd{exit_status};
}

}  // namespace rt
