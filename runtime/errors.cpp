// Run-time errors. The DOS-error and critical-error tables are data, indexed
// directly. The fatal path restores the start-up screen before it writes the
// error line, so the line is readable whatever mode the program left.
#include "runtime/errors.h"

#include <array>
#include <cfenv>
#include <string>

#include "runtime/console.h"
#include "runtime/program.h"
#include "runtime/statement.h"

namespace rt {

std::atomic<bool> break_request{false};

std::atomic<uint8_t> detail::deferred_code{0};

namespace {

// The critical-error record of the current platform call: failure kind + 1
// (0: none) and the device concerned.
struct CriticalErrorRecord {
  uint8_t kind_plus_one = 0;
  std::string device;
} critical_error_record;

using namespace error_code;

// DOS extended error codes 0..33; every code above 33 maps to 75.
constexpr std::array<uint8_t, 34> dos_error_table = {
    internal_error,          // 0 no error reported
    path_file_access_error,  // 1 invalid function
    file_not_found,          // 2 file not found
    path_not_found,          // 3 path not found
    too_many_files,          // 4 too many open files
    path_file_access_error,  // 5 access denied
    internal_error,          // 6 invalid handle
    memory_damaged,          // 7 memory control blocks destroyed
    out_of_memory,           // 8 insufficient memory
    memory_damaged,          // 9 invalid memory block
    memory_damaged,          // 10 invalid environment
    internal_error,          // 11 invalid format
    internal_error,          // 12 invalid access code
    internal_error,          // 13 invalid data
    device_unavailable,      // 14 reserved
    device_unavailable,      // 15 invalid drive
    path_file_access_error,  // 16 attempt to remove the current directory
    rename_across_disks,     // 17 not the same device
    file_not_found,          // 18 no more files
    permission_denied,       // 19 disk write-protected
    device_unavailable,      // 20 unknown unit
    disk_not_ready,          // 21 drive not ready
    internal_error,          // 22 unknown command
    disk_media_error,        // 23 CRC error
    internal_error,          // 24 bad request length
    disk_media_error,        // 25 seek error
    disk_media_error,        // 26 unknown media
    disk_media_error,        // 27 sector not found
    out_of_paper,            // 28 printer out of paper
    disk_media_error,        // 29 write fault
    disk_media_error,        // 30 read fault
    device_io_error,         // 31 general failure
    permission_denied,       // 32 sharing violation
    permission_denied,       // 33 lock violation
};

// Failure kinds 0..15 of the critical-error callback.
constexpr std::array<uint8_t, 16> critical_error_table = {
    permission_denied,   // 0 write-protected
    device_unavailable,  // 1 unknown unit
    disk_not_ready,      // 2 drive not ready
    internal_error,      // 3 unknown command
    disk_media_error,    // 4 data (CRC) error
    internal_error,      // 5 bad request length
    disk_media_error,    // 6 seek error
    disk_media_error,    // 7 unknown media
    disk_media_error,    // 8 sector not found
    out_of_paper,        // 9 printer out of paper
    disk_media_error,    // 10 write fault
    disk_media_error,    // 11 read fault
    device_io_error,     // 12 general failure
    internal_error,      // 13
    internal_error,      // 14
    internal_error,      // 15
};

// DOS before 3.0 has no extended error: codes from 19 up count as 19.
constexpr uint16_t highest_early_dos_error = 19;

// Writes a code or location as the error line does: a blank sign position,
// then the decimal digits.
void write_unsigned(uint32_t value) {
  std::string text = std::to_string(value);
  text.insert(text.begin(), ' ');
  write_characters(text);
}

}  // namespace

uint8_t run_error_for_dos_error(uint16_t dos_error) {
  return dos_error < dos_error_table.size() ? dos_error_table[dos_error] : path_file_access_error;
}

uint8_t run_error_for_critical_error(uint8_t failure_kind) {
  return critical_error_table[failure_kind & 0x0F];
}

void record_critical_error(const pc::CriticalError& error) {
  critical_error_record.kind_plus_one = static_cast<uint8_t>((error.failure_kind & 0x0F) + 1);
  critical_error_record.device = error.device;
}

void begin_platform_call() {
  critical_error_record.kind_plus_one = 0;
  critical_error_record.device.clear();
}

uint8_t end_platform_call(uint16_t returned_error) {
  if (critical_error_record.kind_plus_one != 0)
    return run_error_for_critical_error(static_cast<uint8_t>(critical_error_record.kind_plus_one - 1));
  if (returned_error == pc::dos_error::none) return 0;
  if (hardware().dos_version.major >= 3) return run_error_for_dos_error(machine().dos().extended_error());
  return run_error_for_dos_error(returned_error < highest_early_dos_error ? returned_error
                                                                          : highest_early_dos_error);
}

uint8_t deferred_error() { return detail::deferred_code.load(); }

void clear_deferred_error() { detail::deferred_code.store(0); }

void raise_deferred_error() {
  if (detail::deferred_code.load() != 0) raise_run_error(detail::deferred_code.load());
}

void reset_floating_point() {
  // The default environment: 64-bit precision, round to nearest, every
  // exception masked and no flag raised.
  std::fesetenv(FE_DFL_ENV);
}

[[noreturn]] void raise_run_error(uint8_t code) {
  if (code == 0) code = illegal_function_call;
  // A failure while the program ends is not reported: it only stops the
  // end step that met it.
  if (program_is_ending()) throw ProgramEnd{code};
  // 1. The floating-point unit starts clean.
  reset_floating_point();
  // 2. A stored deferred error is reported instead.
  if (const uint8_t deferred = detail::deferred_code.exchange(0)) code = deferred;
  // 3. The location of the failing statement.
  const uint32_t location = program_location;
  // 4. The screen of start-up: cursor, shape, mode; the tone player ends.
  Console& con = console();
  pc::Video& video = machine().video();
  place_hardware_cursor();
  video.set_cursor_shape(con.cursor_shape);
  if (video.mode() != con.start_mode) {
    const pc::CursorShape start_shape = con.cursor_shape;
    const bool start_cursor_suppressed = con.cursor_suppressed;
    video.set_mode(con.start_mode);
    load_console_from_bios();
    con.cursor_shape = start_shape;
    con.cursor_suppressed = start_cursor_suppressed;
    video.set_cursor_shape(start_shape);
  }
  run_end_step(EndStep::tone_player);
  // 5. Light grey on black (colour 255 on a graphics screen).
  con.text_attribute = video.in_text_mode() ? 0x07 : 0xFF;
  // 6. and 7. A new line, then the error line piece by piece.
  end_line();
  write_characters("Error");
  write_unsigned(code);
  if (location != 0) {
    write_characters(" at pgm-ctr:");
    write_unsigned(location);
  }
  // 8. The end; the exit status is the code.
  end_program(code);
}

void act_on_break_request() {
  if (!break_request.load(std::memory_order_relaxed)) return;
  break_request.store(false);
  machine().keyboard().flush();
  end_program();
}

}  // namespace rt
