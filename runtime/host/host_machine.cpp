// Halting on the host is a wait on a condition variable, counted so that an
// interrupt that arrives between the program's last test and its halt is
// never missed.
#include "runtime/host/host_machine.h"

#include <cstdlib>
#include <string>

#include "runtime/statement.h"

namespace host {

HostMachine::HostMachine(std::unique_ptr<pc::Dos> dos, std::unique_ptr<pc::Speaker> speaker)
    : dos_(std::move(dos)), speaker_(std::move(speaker)), tick_source_(clock(), [this] { signal_interrupt(); }) {
  clock().set_ticks(ticks_since_midnight());
  keyboard().set_held_capacity(held_keys_capacity);
}

HostMachine::~HostMachine() { tick_source_.stop(); }

std::optional<std::string> HostMachine::environment(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void HostMachine::signal_interrupt() {
  {
    std::lock_guard guard(lock_);
    ++interrupts_;
  }
  woken_.notify_all();
}

uint64_t HostMachine::interrupts_seen() const {
  std::lock_guard guard(lock_);
  return interrupts_;
}

void HostMachine::halt(uint64_t seen) {
  // A front end may wake a waiting program only to have the screen drawn
  // (after a resize, or when the program goes on after a stop). It sets the
  // display bit before its interrupt, and the program may have counted that
  // interrupt in `seen` on its way here: the bit alone then ends the halt,
  // or the drawing would wait for the next key.
  {
    std::unique_lock guard(lock_);
    woken_.wait(guard, [&] { return interrupts_ != seen || (rt::attention.load() & rt::attention_bit::display); });
  }
  if (rt::attention.load() & rt::attention_bit::display) rt::refresh_display();
}

void HostMachine::start_tick_source() { tick_source_.start(); }

void HostMachine::stop_tick_source() { tick_source_.stop(); }

}  // namespace host
