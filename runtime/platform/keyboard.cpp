// Keyboard interrupt chain and BIOS buffer. The chain runs on the thread that
// delivers the event; `deliver` is serialised so that one event's prefix and
// scan byte are never interleaved with another's. The held keys are the
// tail of the same queue as the buffer, so a key moves from them into the
// buffer in the same step that frees its place.
#include "runtime/platform/keyboard.h"

#include <algorithm>

#include "runtime/platform/keymap.h"

namespace pc {

namespace {

// Shift, Ctrl, Alt and the three locks only change the flag byte; the BIOS
// stores no key for them (the grey Ctrl and Alt share these codes). Scroll
// Lock's key with Ctrl alone is Break, which the hook takes before the BIOS.
bool is_shift_or_lock_key(uint8_t scan_code) {
  switch (scan_code) {
    case 0x1D: case 0x2A: case 0x36: case 0x38: case 0x3A: case 0x45: case scan::scroll_lock: return true;
    default: return false;
  }
}

}  // namespace

void Keyboard::deliver(const KeyEvent& event) {
  std::lock_guard guard(delivery_lock_);
  run_chain(event);
  stored_.store(chain_stored_, std::memory_order_release);
}

void Keyboard::deliver_strokes(std::span<const KeyEvent> presses) {
  std::lock_guard guard(delivery_lock_);
  for (const KeyEvent& press : presses) {
    run_chain(press);
    run_chain(release_of(press));
  }
  stored_.store(chain_stored_, std::memory_order_release);
}

void Keyboard::run_chain(const KeyEvent& event) {
  shift_state_.store(event.shift_state, std::memory_order_relaxed);
  current_character_ = event.character;
  auto run_for = [this](uint8_t scan_byte) {
    Hook hook = hook_.load();
    if (hook == nullptr || hook(*this, scan_byte) == HookResult::pass_on) bios_handler(scan_byte);
    previous_scan_byte_.store(scan_byte, std::memory_order_relaxed);
  };
  if (event.prefix == KeyEvent::Prefix::extended) run_for(scan::extended_prefix);
  current_extended_ = event.prefix == KeyEvent::Prefix::extended;
  run_for(event.scan_code);
  current_extended_ = false;
}

void Keyboard::bios_handler(uint8_t scan_byte) {
  // Releases and prefix bytes carry no key for the buffer, nor do the
  // shift and lock keys.
  if ((scan_byte & scan::release_bit) || is_shift_or_lock_key(scan_byte)) return;
  // The grey keys report E0h as their character on an enhanced keyboard.
  uint8_t character = current_character_;
  if (current_extended_ && character == 0) character = scan::extended_prefix;
  if (chain_stored_ - taken_seen_ == slots_.size()) {
    taken_seen_ = taken_.load(std::memory_order_acquire);
    if (chain_stored_ - taken_seen_ == slots_.size()) return;
  }
  slots_[store_slot_] = BiosKey{character, scan_byte};
  store_slot_ = store_slot_ + 1 == slots_.size() ? 0 : store_slot_ + 1;
  ++chain_stored_;
}

void Keyboard::set_held_capacity(size_t keys) {
  slots_.assign(buffer_capacity + keys, BiosKey{});
  stored_.store(0);
  taken_.store(0);
  stored_seen_ = 0;
  taken_seen_ = 0;
  chain_stored_ = 0;
  store_slot_ = take_slot_ = 0;
}

size_t Keyboard::queued_keys() const {
  const uint64_t taken = taken_.load(std::memory_order_acquire);
  return static_cast<size_t>(stored_.load(std::memory_order_acquire) - taken);
}

size_t Keyboard::queued_keys_up_to(size_t limit) {
  const uint64_t taken = taken_.load(std::memory_order_relaxed);
  if (stored_seen_ - taken <= limit) stored_seen_ = stored_.load(std::memory_order_acquire);
  return static_cast<size_t>(stored_seen_ - taken);
}

size_t Keyboard::held_keys() const {
  const size_t queued = queued_keys();
  return queued > buffer_capacity ? queued - buffer_capacity : 0;
}

bool Keyboard::key_available() const { return queued_keys() != 0; }

int Keyboard::buffered_keys() const { return static_cast<int>(std::min<size_t>(queued_keys(), buffer_capacity)); }

std::optional<BiosKey> Keyboard::take_key() {
  const uint64_t taken = taken_.load(std::memory_order_relaxed);
  if (stored_seen_ == taken) stored_seen_ = stored_.load(std::memory_order_acquire);
  if (stored_seen_ == taken) return std::nullopt;
  const BiosKey key = slots_[take_slot_];
  take_slot_ = take_slot_ + 1 == slots_.size() ? 0 : take_slot_ + 1;
  taken_.store(taken + 1, std::memory_order_release);
  if (paced_source_ != nullptr) paced_source_->key_taken();
  return key;
}

void Keyboard::flush() {
  stored_seen_ = stored_.load(std::memory_order_acquire);
  take_slot_ = static_cast<size_t>(stored_seen_ % slots_.size());
  taken_.store(stored_seen_, std::memory_order_release);
}

void Keyboard::demand_keys(KeyDemand demand) {
  KeyDemand seen = demand_.load(std::memory_order_acquire);
  do {
    if (seen >= demand) return;
  } while (!demand_.compare_exchange_weak(seen, demand, std::memory_order_acq_rel));
  if (paced_source_ != nullptr) paced_source_->demand_rose(demand);
}

}  // namespace pc
