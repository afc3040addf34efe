// The host machine: the PC realised on Linux. Video, keyboard and clock are
// the shared platform state; DOS and the speaker are host implementations.
// Interrupt sources (the front end's input thread, the tick thread) deliver
// their events and then call signal_interrupt(), which wakes a program
// halted in a wait.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "runtime/host/tick_source.h"
#include "runtime/platform/machine.h"

namespace host {

// How many keys wait in the host behind a full BIOS buffer: a long paste
// fits, and a program that never reads its keys cannot make them grow
// without end (past this, a key is dropped as the PC drops it).
constexpr size_t held_keys_capacity = 65536;

class HostMachine : public pc::Machine {
 public:
  HostMachine(std::unique_ptr<pc::Dos> dos, std::unique_ptr<pc::Speaker> speaker);
  ~HostMachine() override;

  pc::Dos& dos() override { return *dos_; }
  pc::Speaker& speaker() override { return *speaker_; }
  std::optional<std::string> environment(std::string_view name) const override;

  // Interrupt side: an event was delivered; wakes a halted program.
  void signal_interrupt();

  void start_tick_source() override;
  void stop_tick_source() override;

 protected:
  uint64_t interrupts_seen() const override;
  void halt(uint64_t seen) override;

 private:
  std::unique_ptr<pc::Dos> dos_;
  std::unique_ptr<pc::Speaker> speaker_;
  mutable std::mutex lock_;
  std::condition_variable woken_;
  uint64_t interrupts_ = 0;
  TickSource tick_source_;
};

}  // namespace host
