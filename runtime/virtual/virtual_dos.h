// DOS of the virtual machine: a settable version and memory size, and the
// print-string output kept for the test to read.
#pragma once

#include <string>

#include "runtime/platform/dos.h"

namespace virt {

class VirtualDos : public pc::Dos {
 public:
  pc::DosVersion version() override { return version_; }
  uint32_t available_memory_bytes() override { return memory_bytes_; }
  void print_string(std::string_view text) override { printed_ += text; }

  pc::DosResult<pc::DosHandle> open(std::string_view, pc::Access) override { return failure<pc::DosHandle>(); }
  pc::DosResult<pc::DosHandle> create(std::string_view) override { return failure<pc::DosHandle>(); }
  pc::DosResult<uint16_t> read(pc::DosHandle, std::span<uint8_t>) override { return failure<uint16_t>(); }
  pc::DosResult<uint16_t> write(pc::DosHandle, std::span<const uint8_t>) override { return failure<uint16_t>(); }
  pc::DosResult<uint32_t> seek(pc::DosHandle, int32_t, pc::SeekOrigin) override { return failure<uint32_t>(); }
  pc::DosResult<void> close(pc::DosHandle) override { return {pc::dos_error::invalid_handle}; }
  pc::DosResult<uint16_t> device_info(pc::DosHandle) override { return failure<uint16_t>(); }
  pc::DosResult<pc::FindEntry> find_first(std::string_view, uint8_t) override { return failure<pc::FindEntry>(); }
  pc::DosResult<pc::FindEntry> find_next() override { return failure<pc::FindEntry>(); }
  uint16_t extended_error() override { return pc::dos_error::invalid_handle; }

  // Sets what function 30h reports.
  void set_version(pc::DosVersion version) { version_ = version; }
  // Sets the largest block function 4Ah can give.
  void set_memory_bytes(uint32_t bytes) { memory_bytes_ = bytes; }
  // Everything written with function 09h.
  const std::string& printed() const { return printed_; }

 private:
  template <class T>
  static pc::DosResult<T> failure() {
    return {T{}, pc::dos_error::invalid_handle};
  }

  pc::DosVersion version_{6, 22};
  uint32_t memory_bytes_ = 600 * 1024;
  std::string printed_;
};

}  // namespace virt
