// Run-time errors: the codes, raising one (the fatal path that writes the
// error line and ends the program), the deferred error that floating-point
// exceptions leave behind, the platform-call rule that turns DOS failures
// into codes, and the break request of Ctrl+Break.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/platform/dos.h"

namespace rt {

// Run-time error codes raised by the services and programs.
namespace error_code {
constexpr uint8_t illegal_function_call = 5;
constexpr uint8_t overflow = 6;
constexpr uint8_t out_of_memory = 7;
constexpr uint8_t division_by_zero = 11;
constexpr uint8_t field_overflow = 50;
constexpr uint8_t internal_error = 51;
constexpr uint8_t bad_file_number = 52;
constexpr uint8_t file_not_found = 53;
constexpr uint8_t bad_file_mode = 54;
constexpr uint8_t file_already_open = 55;
constexpr uint8_t device_io_error = 57;
constexpr uint8_t bad_record_length = 59;
constexpr uint8_t disk_full = 61;
constexpr uint8_t bad_record_number = 63;
constexpr uint8_t bad_file_name = 64;
constexpr uint8_t too_many_files = 67;
constexpr uint8_t device_unavailable = 68;
constexpr uint8_t permission_denied = 70;
constexpr uint8_t disk_not_ready = 71;
constexpr uint8_t disk_media_error = 72;
constexpr uint8_t rename_across_disks = 74;
constexpr uint8_t path_file_access_error = 75;
constexpr uint8_t path_not_found = 76;
constexpr uint8_t out_of_paper = 27;
constexpr uint8_t memory_damaged = 241;
constexpr uint8_t bookkeeping_damaged = 242;
}  // namespace error_code

// Raises run-time error `code` (0 is taken as 5): the fatal path writes the
// error line (reporting a stored deferred error instead) and ends the
// program. Never returns.
[[noreturn]] void raise_run_error(uint8_t code);

// The run-time error code for a DOS extended error code (function 59h).
uint8_t run_error_for_dos_error(uint16_t dos_error);
// The run-time error code for a critical-error failure kind (0..15).
uint8_t run_error_for_critical_error(uint8_t failure_kind);

namespace detail {
// The deferred error, 0 when there is none.
extern std::atomic<uint8_t> deferred_code;
}  // namespace detail
// Stores `code` as the deferred error unless one is stored already. Inline,
// with no call, so that a held loop's statement can store one in place.
inline void defer_error(uint8_t code) {
  uint8_t none = 0;
  detail::deferred_code.compare_exchange_strong(none, code);
}
// The stored deferred error, 0 when there is none.
uint8_t deferred_error();
// Raises the deferred error if one is stored (the check made before a
// number is printed).
void raise_deferred_error();
// Forgets the deferred error (program start).
void clear_deferred_error();
// Sets the floating-point unit as the run-time expects it: no exception
// flags raised (program start, and the first step of the fatal path).
void reset_floating_point();

// The outcome of a platform call: 0 on success, else the run-time error code.
struct PlatformFailure {
  uint8_t code = 0;
  explicit operator bool() const { return code != 0; }
};

// The platform-call rule: clears the critical-error record, runs `call`
// (a DOS call returning a DosResult), and classifies its outcome: a critical
// error during the call, else a failure through the DOS-error table (by the
// extended error on DOS 3+, by the returned code, capped at 19, before).
// Returns the code that the caller raises or inspects, 0 on success.
template <class Call>
auto platform_call(PlatformFailure& failure, Call&& call) -> decltype(call());

// The critical-error callback (interrupt 24h): records the failure for the
// platform call in progress; DOS is then answered "ignore".
void record_critical_error(const pc::CriticalError& error);

// Begins a platform call: clears the critical-error record.
void begin_platform_call();
// Ends a platform call whose service returned `returned_error` (0 on
// success): the run-time error code by the rule, 0 on success.
uint8_t end_platform_call(uint16_t returned_error);

template <class Call>
auto platform_call(PlatformFailure& failure, Call&& call) -> decltype(call()) {
  begin_platform_call();
  auto result = call();
  failure.code = end_platform_call(result.error);
  return result;
}

// The break request: set by Ctrl+Break (interrupt side), acted on at console
// writes and key waits.
extern std::atomic<bool> break_request;

// Acts on the break request if it is set: clears it, empties the BIOS
// keyboard buffer and ends the program without a message.
void act_on_break_request();

}  // namespace rt
