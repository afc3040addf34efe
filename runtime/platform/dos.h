// The DOS function calls (interrupt 21h) that the run-time services use, in
// DOS's own vocabulary: handles, access codes, carry-flag failures with an
// error code, the extended error of function 59h, and the critical-error
// callback (interrupt 24h). A machine realises them: the host on POSIX
// files, the virtual machine in memory.
//
// No call raises anything: each returns success with its result or failure
// with DOS's error code; the run-time services turn failures into run-time
// errors through one rule.
//
// A machine may keep the bytes of a file open for reading resident in
// memory, as DOS keeps sectors in its disk buffers. A read that finds all
// its bytes there is served inline (read_resident(), copy_resident(),
// load_resident_word()), with no call into the machine: the prime table is read one 4-byte record at a time, millions of
// times, and each record must cost a few loads, not a system call.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace pc {

using DosHandle = uint16_t;

// DOS error codes (the service's AX on failure, and function 59h's
// extended error code).
namespace dos_error {
constexpr uint16_t none = 0;
constexpr uint16_t invalid_function = 1;
constexpr uint16_t file_not_found = 2;
constexpr uint16_t path_not_found = 3;
constexpr uint16_t too_many_open_files = 4;
constexpr uint16_t access_denied = 5;
constexpr uint16_t invalid_handle = 6;
constexpr uint16_t insufficient_memory = 8;
constexpr uint16_t invalid_access_code = 12;
constexpr uint16_t invalid_drive = 15;
constexpr uint16_t no_more_files = 18;
constexpr uint16_t write_protected = 19;
constexpr uint16_t unknown_unit = 20;
constexpr uint16_t drive_not_ready = 21;
constexpr uint16_t write_fault = 29;
constexpr uint16_t read_fault = 30;
constexpr uint16_t general_failure = 31;
constexpr uint16_t sharing_violation = 32;
constexpr uint16_t lock_violation = 33;
constexpr uint16_t handle_disk_full = 39;
}  // namespace dos_error

// Access codes of function 3Dh.
enum class Access : uint8_t { read_only = 0, write_only = 1, read_write = 2 };

// Origins of function 42h.
enum class SeekOrigin : uint8_t { start = 0, current = 1, end = 2 };

// Bit 7 of the device information word (function 4400h): a character device.
constexpr uint16_t device_info_character_device = 0x0080;

// Attribute bits of directory entries (find first, create).
namespace attribute {
constexpr uint8_t read_only = 0x01;
constexpr uint8_t hidden = 0x02;
constexpr uint8_t system = 0x04;
constexpr uint8_t volume_label = 0x08;
constexpr uint8_t directory = 0x10;
constexpr uint8_t archive = 0x20;
}  // namespace attribute

// Result of a DOS call: `error` is 0 on success (carry clear), else the
// error code the service returned.
template <class T>
struct DosResult {
  T value{};
  uint16_t error = dos_error::none;
  bool ok() const { return error == dos_error::none; }
};
template <>
struct DosResult<void> {
  uint16_t error = dos_error::none;
  bool ok() const { return error == dos_error::none; }
};

// DOS version as function 30h reports it.
struct DosVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
};

// What find first/next leave in the disk transfer area that the suite reads.
struct FindEntry {
  std::string name;  // the file system's spelling, at most 12 characters
  uint8_t attributes = 0;
  uint32_t size = 0;
};

// What the critical-error callback (interrupt 24h) is told: the failure kind
// (low 4 bits of DI) and the drive letter or device name concerned.
struct CriticalError {
  uint8_t failure_kind = 0;
  std::string device;
};

// The bytes of an open file that a machine keeps resident for a handle, and
// the handle's file pointer, which the machine's own calls share.
struct ResidentFile {
  // The file from offset 0, valid for `length` bytes.
  const uint8_t* bytes = nullptr;
  // Bytes known to be in the file. The machine may lower it at any moment,
  // even in the middle of a copy (another program cut the file short).
  std::atomic<uint32_t> length{0};
  // The handle's file pointer (function 42h).
  uint32_t file_pointer = 0;
};

// Copies buffer.size() bytes at `offset` of the resident bytes into
// `buffer`, leaving the file pointer where it is. True when all of them were
// there; false when they were not (the buffer's contents are then
// undefined). A caller that uses it in place of functions 42h and 3Fh owns
// the file pointer: it moves it itself before any call that depends on it.
// No critical error can occur. Costs a few loads and the copy.
inline bool copy_resident(const ResidentFile& file, uint32_t offset, std::span<uint8_t> buffer) {
  const uint64_t end = uint64_t{offset} + buffer.size();
  if (end > file.length.load(std::memory_order_relaxed)) return false;
  // A fixed-size copy of a 4-byte record is one load and one store; a
  // copy of any other size is a library call.
  if (buffer.size() == sizeof(uint32_t))
    std::memcpy(buffer.data(), file.bytes + offset, sizeof(uint32_t));
  else
    std::memcpy(buffer.data(), file.bytes + offset, buffer.size());
  // The machine lowers `length` from inside the copy when the bytes vanished.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return end <= file.length.load(std::memory_order_relaxed);
}

// The 4 bytes that end at byte `end` of the resident bytes, in `word`. True
// when they were all there; false when they were not (`word` is then
// undefined). Leaves the file pointer where it is, as copy_resident does.
// `bytes` and `limit` are file.bytes and a length the file had since its
// bytes were mapped there (a caller may hold both in registers): the load
// stays inside the mapping. Bytes that vanish under the load read as zeros
// (the machine maps a page of zeros in their place and lowers the length),
// so only a word of 0 needs the length again: one load and one test, with
// no fence. That length test is tied to the loaded word, so that it cannot
// move before the load in whose fault the machine lowers the length, and
// nothing else is kept from staying in registers.
inline bool load_resident_word(const ResidentFile& file, const uint8_t* bytes, uint64_t limit, uint64_t end,
                               uint32_t& word) {
  if (end > limit) return false;
  std::memcpy(&word, bytes + (end - sizeof word), sizeof word);
  if (word != 0) [[likely]]
    return true;
  const ResidentFile* after_load = &file;
  asm("" : "+r"(after_load) : "r"(word));
  return end <= after_load->length.load(std::memory_order_relaxed);
}
// load_resident_word with the file's own bytes and length.
inline bool load_resident_word(const ResidentFile& file, uint64_t end, uint32_t& word) {
  return load_resident_word(file, file.bytes, file.length.load(std::memory_order_relaxed), end, word);
}

// Functions 42h (from the start) and 3Fh as one step, served from the
// resident bytes: moves the file pointer to `offset` and reads
// buffer.size() bytes. True when all of them were there. False when they
// were not: the file pointer is unchanged, the buffer's contents are
// undefined, and the caller makes the two calls instead. No critical error
// can occur.
inline bool read_resident(ResidentFile& file, uint32_t offset, std::span<uint8_t> buffer) {
  if (!copy_resident(file, offset, buffer)) return false;
  file.file_pointer = static_cast<uint32_t>(offset + buffer.size());
  return true;
}

class Dos {
 public:
  // The critical-error callback; DOS calls it inside a failing call and the
  // run-time services answer "ignore".
  using CriticalErrorHandler = void (*)(const CriticalError& error);

  virtual ~Dos() = default;

  // Function 30h: the DOS version.
  virtual DosVersion version() = 0;
  // Function 4Ah, asking for all memory: the largest block DOS can give the
  // process, in bytes.
  virtual uint32_t available_memory_bytes() = 0;
  // Function 09h: writes `text` to standard output (the '$' terminator is
  // not part of `text`).
  virtual void print_string(std::string_view text) = 0;

  // Function 3Dh: opens an existing file with an access code.
  virtual DosResult<DosHandle> open(std::string_view name, Access access) = 0;
  // Function 3Ch with attribute 0: creates (or empties) a file, opened for
  // reading and writing.
  virtual DosResult<DosHandle> create(std::string_view name) = 0;
  // Function 3Fh: reads up to buffer.size() bytes at the file pointer;
  // returns the count read (0 at the end of the file).
  virtual DosResult<uint16_t> read(DosHandle handle, std::span<uint8_t> buffer) = 0;
  // Function 40h: writes at the file pointer; returns the count written (a
  // full disk writes fewer). Writing 0 bytes cuts the file there.
  virtual DosResult<uint16_t> write(DosHandle handle, std::span<const uint8_t> bytes) = 0;
  // Function 42h: moves the file pointer; returns the new offset. Moving
  // beyond the end of the file succeeds.
  virtual DosResult<uint32_t> seek(DosHandle handle, int32_t offset, SeekOrigin origin) = 0;
  // Function 3Eh: closes a handle.
  virtual DosResult<void> close(DosHandle handle) = 0;
  // Function 4400h: the device information word of a handle.
  virtual DosResult<uint16_t> device_info(DosHandle handle) = 0;
  // Functions 1Ah and 4Eh: the first entry matching `pattern` and the
  // search attribute (into a private disk transfer area).
  virtual DosResult<FindEntry> find_first(std::string_view pattern, uint8_t attributes) = 0;
  // Function 4Fh: the next entry of the search begun by find_first.
  virtual DosResult<FindEntry> find_next() = 0;
  // Function 59h: the extended error code of the last failed call.
  virtual uint16_t extended_error() = 0;

  // The resident bytes of `handle` for the inline reads, or null when the
  // machine keeps none for it; valid until the handle is closed.
  virtual ResidentFile* resident_file(DosHandle) { return nullptr; }

  // Installs the critical-error callback (interrupt 24h).
  void set_critical_error_handler(CriticalErrorHandler handler) { critical_error_handler_ = handler; }

 protected:
  // For machines: reports a critical error from inside a call.
  void raise_critical_error(const CriticalError& error) {
    if (critical_error_handler_) critical_error_handler_(error);
  }

 private:
  CriticalErrorHandler critical_error_handler_ = nullptr;
};

}  // namespace pc
