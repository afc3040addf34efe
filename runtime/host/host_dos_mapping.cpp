// The fault handler may run at any instruction of the program thread, so it
// reads only a fixed table of atomics that the thread fills in the order
// the handler needs: a mapping is entered after it exists and leaves the
// table before it is unmapped. A fault outside every mapping goes to the
// handler that was installed before, or ends the process as it would have.
#include "runtime/host/host_dos_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace host {

namespace {

// Mappings the fault handler knows at once: every handle of a few machines.
constexpr size_t max_mappings = 1024;

struct Slot {
  std::atomic<bool> claimed{false};
  // The mapped pages [begin, end); begin 0: nothing mapped.
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<pc::ResidentFile*> resident{nullptr};
  // Set by the handler: a page of zeros stands in for a lost page.
  std::atomic<bool> patched{false};
};

std::array<Slot, max_mappings> slots;
size_t page_bytes = 4096;
struct sigaction previous_action;
std::once_flag handler_installed;

void on_bus_error(int signal_number, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_relaxed)) continue;
    void* page = reinterpret_cast<void*>(address & ~(uintptr_t{page_bytes} - 1));
    if (mmap(page, page_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    slot.patched.store(true, std::memory_order_relaxed);
    slot.resident.load(std::memory_order_relaxed)->length.store(0, std::memory_order_relaxed);
    return;
  }
  if (previous_action.sa_flags & SA_SIGINFO) {
    previous_action.sa_sigaction(signal_number, info, context);
  } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal_number);
  } else {
    // The default action: the fault happens again on return, now fatal.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &default_action, nullptr);
  }
}

void install_handler() {
  page_bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previous_action);
}

Slot* claim_slot() {
  for (Slot& slot : slots)
    if (!slot.claimed.exchange(true)) return &slot;
  return nullptr;
}

}  // namespace

ResidentMapping::ResidentMapping(int fd, pc::ResidentFile& resident) : fd_(fd), resident_(resident) {
  std::call_once(handler_installed, install_handler);
  refresh();
}

ResidentMapping::~ResidentMapping() { unmap(); }

void ResidentMapping::refresh() {
  struct stat status;
  if (fstat(fd_, &status) != 0) return;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(status.st_size), UINT32_MAX));
  const bool patched = slot_ >= 0 && slots[slot_].patched.load(std::memory_order_relaxed);
  if (!patched && size == mapped_bytes_ && size == resident_.length.load(std::memory_order_relaxed)) return;
  unmap();
  if (size == 0) return;
  void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (base == MAP_FAILED) return;
  Slot* slot = claim_slot();
  if (slot == nullptr) {
    // A mapping the handler does not know could crash the program.
    munmap(base, size);
    return;
  }
  base_ = base;
  mapped_bytes_ = size;
  slot_ = static_cast<int>(slot - slots.data());
  const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
  slot->resident.store(&resident_, std::memory_order_relaxed);
  slot->end.store(begin + (size + page_bytes - 1) / page_bytes * page_bytes, std::memory_order_relaxed);
  slot->begin.store(begin, std::memory_order_release);
  resident_.bytes = static_cast<const uint8_t*>(base);
  resident_.length.store(static_cast<uint32_t>(size), std::memory_order_relaxed);
}

void ResidentMapping::cut(uint32_t length) {
  if (length < resident_.length.load(std::memory_order_relaxed))
    resident_.length.store(length, std::memory_order_relaxed);
}

void ResidentMapping::unmap() {
  resident_.length.store(0, std::memory_order_relaxed);
  resident_.bytes = nullptr;
  if (slot_ >= 0) {
    Slot& slot = slots[slot_];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_relaxed);
    slot.resident.store(nullptr, std::memory_order_relaxed);
    slot.patched.store(false, std::memory_order_relaxed);
    slot.claimed.store(false, std::memory_order_release);
    slot_ = -1;
  }
  if (base_ != nullptr) munmap(base_, mapped_bytes_);
  base_ = nullptr;
  mapped_bytes_ = 0;
}

}  // namespace host
