// Keyboard interrupt chain and BIOS buffer. The chain runs on the thread that
// delivers the event; `deliver` is serialised so that one event's prefix and
// scan byte are never interleaved with another's. The held keys share the
// buffer's lock, so a key moves from them into the buffer in the same step
// that frees its place.
#include "runtime/platform/keyboard.h"

namespace pc {

void Keyboard::deliver(const KeyEvent& event) {
  {
    std::lock_guard guard(delivery_lock_);
    shift_state_.store(event.shift_state, std::memory_order_relaxed);
    current_character_ = event.character;
    auto run_chain = [this](uint8_t scan_byte) {
      Hook hook = hook_.load();
      if (hook == nullptr || hook(*this, scan_byte) == HookResult::pass_on) bios_handler(scan_byte);
      previous_scan_byte_.store(scan_byte, std::memory_order_relaxed);
    };
    if (event.prefix == KeyEvent::Prefix::extended) run_chain(scan::extended_prefix);
    current_extended_ = event.prefix == KeyEvent::Prefix::extended;
    run_chain(event.scan_code);
    current_extended_ = false;
  }
  deliveries_.fetch_add(1);
}

void Keyboard::bios_handler(uint8_t scan_byte) {
  // Releases and prefix bytes carry no key for the buffer.
  if (scan_byte & scan::release_bit) return;
  // The grey keys report E0h as their character on an enhanced keyboard.
  uint8_t character = current_character_;
  if (current_extended_ && character == 0) character = scan::extended_prefix;
  std::lock_guard guard(buffer_lock_);
  if (count_ < buffer_capacity) {
    buffer_[(head_ + count_) % buffer_capacity] = BiosKey{character, scan_byte};
    ++count_;
  } else if (held_.size() < held_capacity_) {
    held_.push_back(BiosKey{character, scan_byte});
    held_count_.store(held_.size());
  }
}

bool Keyboard::key_available() const {
  std::lock_guard guard(buffer_lock_);
  return count_ > 0;
}

int Keyboard::buffered_keys() const {
  std::lock_guard guard(buffer_lock_);
  return count_;
}

std::optional<BiosKey> Keyboard::take_key() {
  BiosKey key;
  {
    std::lock_guard guard(buffer_lock_);
    if (count_ == 0) return std::nullopt;
    key = buffer_[head_];
    head_ = (head_ + 1) % buffer_capacity;
    --count_;
    if (!held_.empty()) {
      buffer_[(head_ + count_) % buffer_capacity] = held_.front();
      ++count_;
      held_.pop_front();
      held_count_.store(held_.size());
    }
    keys_taken_.fetch_add(1, std::memory_order_relaxed);
  }
  if (paced_source_ != nullptr) paced_source_->key_taken();
  return key;
}

void Keyboard::flush() {
  std::lock_guard guard(buffer_lock_);
  head_ = 0;
  count_ = 0;
  held_.clear();
  held_count_.store(0);
}

void Keyboard::demand_keys(KeyDemand demand) {
  KeyDemand seen = demand_.load(std::memory_order_acquire);
  do {
    if (seen >= demand) return;
  } while (!demand_.compare_exchange_weak(seen, demand, std::memory_order_acq_rel));
  if (paced_source_ != nullptr) paced_source_->demand_rose(demand);
}

}  // namespace pc
