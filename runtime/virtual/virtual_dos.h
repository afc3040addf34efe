// DOS of the virtual machine: a one-directory disk in memory with DOS's
// semantics (names in any case, new names upper-cased, attributes, devices,
// a handle table of FILES=20), a settable version and memory size, the
// print-string output, and failures a test can ask for: a DOS error or a
// critical error on the next call of a kind, a disk that fills, a smaller
// handle table. Every call is counted, so a test can see what was asked of
// DOS. No file is kept resident: every read is a call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/platform/dos.h"
#include "runtime/platform/dos_names.h"

namespace virt {

// The DOS calls a test can make fail and count.
enum class DosCall : uint8_t { open, create, read, write, seek, close, device_info, find };

class VirtualDos : public pc::Dos {
 public:
  pc::DosVersion version() override { return version_; }
  uint32_t available_memory_bytes() override { return memory_bytes_; }
  void print_string(std::string_view text) override { printed_ += text; }

  pc::DosResult<pc::DosHandle> open(std::string_view name, pc::Access access) override;
  pc::DosResult<pc::DosHandle> create(std::string_view name) override;
  pc::DosResult<uint16_t> read(pc::DosHandle handle, std::span<uint8_t> buffer) override;
  pc::DosResult<uint16_t> write(pc::DosHandle handle, std::span<const uint8_t> bytes) override;
  pc::DosResult<uint32_t> seek(pc::DosHandle handle, int32_t offset, pc::SeekOrigin origin) override;
  pc::DosResult<void> close(pc::DosHandle handle) override;
  pc::DosResult<uint16_t> device_info(pc::DosHandle handle) override;
  pc::DosResult<pc::FindEntry> find_first(std::string_view pattern, uint8_t attributes) override;
  pc::DosResult<pc::FindEntry> find_next() override;
  uint16_t extended_error() override { return extended_error_; }

  // Sets what function 30h reports.
  void set_version(pc::DosVersion version) { version_ = version; }
  // Sets the largest block function 4Ah can give.
  void set_memory_bytes(uint32_t bytes) { memory_bytes_ = bytes; }
  // Everything written with function 09h.
  const std::string& printed() const { return printed_; }

  // --- the disk ---
  // Puts a file called `name` (that spelling) holding `bytes`, replacing an
  // entry of the same name in any case.
  void add_file(std::string_view name, std::string_view bytes, uint8_t attributes = pc::attribute::archive);
  // Puts a directory entry called `name`.
  void add_directory(std::string_view name, uint8_t attributes = 0);
  // Puts a character device called `name`: reads give nothing, writes are
  // taken and dropped.
  void add_device(std::string_view name);
  // The bytes of the file `name` (in any case), if there is one.
  std::optional<std::string> file_contents(std::string_view name) const;
  // The names on the disk as they are spelt, in directory order.
  std::vector<std::string> names() const;

  // --- failures ---
  // The next call of `call` fails with `dos_error` (also its extended error).
  void fail_next(DosCall call, uint16_t dos_error);
  // The critical-error callback runs with `failure_kind` inside the next call
  // of `call`, which is then answered "ignore": it does nothing and reports
  // success.
  void critical_error_next(DosCall call, uint8_t failure_kind);
  // The disk fills after `bytes` more bytes: a write that would pass that
  // writes what fits.
  void set_free_bytes(uint32_t bytes) { free_bytes_ = bytes; }
  // Handles 0..limit-1 exist (the first five belong to the standard
  // devices); an open or create beyond them is too many open files.
  void set_handle_limit(uint16_t limit) { handle_limit_ = limit; }

  // Runs `action` inside call number `count` of `call` (counting all calls
  // of that kind so far), before the call does its work: an interrupt that
  // comes while DOS is busy.
  void during_call(DosCall call, int count, std::function<void()> action);

  // --- inspection ---
  // How many calls of `call` were made.
  int call_count(DosCall call) const;
  // How many file handles are open.
  int open_handles() const { return static_cast<int>(handles_.size()); }

 private:
  struct Entry {
    std::string bytes;
    uint8_t attributes = 0;
    bool device = false;
  };
  struct NameOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return pc::name_before(a, b); }
  };
  using Disk = std::map<std::string, Entry, NameOrder>;
  struct OpenFile {
    Entry* entry = nullptr;
    pc::Access access = pc::Access::read_only;
    uint32_t pointer = 0;
  };
  struct Injection {
    std::optional<uint16_t> dos_error;
    std::optional<uint8_t> critical_kind;
  };

  // Counts the call and applies a failure asked for it: true when the call
  // must return at once with `error` (0: the critical error was "ignored").
  bool intercept(DosCall call, uint16_t& error);
  // Records `dos_error` as the extended error and returns it.
  uint16_t fail(uint16_t dos_error);
  // The open file of `handle`, or null.
  OpenFile* open_file(pc::DosHandle handle);
  // A free handle, or none when the table is full.
  std::optional<pc::DosHandle> free_handle() const;
  // Enters an open file for `entry`.
  pc::DosHandle enter_handle(pc::DosHandle handle, Entry& entry, pc::Access access);

  pc::DosVersion version_{6, 22};
  uint32_t memory_bytes_ = 600 * 1024;
  std::string printed_;

  Disk disk_;
  std::map<pc::DosHandle, OpenFile> handles_;
  uint16_t handle_limit_ = 20;
  uint32_t free_bytes_ = UINT32_MAX;
  uint16_t extended_error_ = pc::dos_error::none;
  std::map<DosCall, Injection> injections_;
  std::map<DosCall, int> call_counts_;
  std::multimap<std::pair<DosCall, int>, std::function<void()>> during_calls_;
  std::vector<pc::FindEntry> found_;
  size_t next_found_ = 0;
};

}  // namespace virt
