// Tick count and user tick chain.
#include "runtime/platform/clock.h"

#include <algorithm>

namespace pc {

void Clock::tick() {
  uint32_t next = ticks_.load(std::memory_order_relaxed) + 1;
  if (next >= ticks_per_day) next = 0;
  ticks_.store(next, std::memory_order_release);
  // The chain is copied under the lock but run after its release, so a hook can itself add or
  // remove hooks without deadlock; changes made after the copy count from the next tick.
  std::vector<TickHook> chain;
  {
    std::lock_guard guard(hooks_lock_);
    chain = hooks_;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)();
}

void Clock::add_hook(TickHook hook) {
  std::lock_guard guard(hooks_lock_);
  // A hook already in the chain keeps its old place in the order.
  if (std::find(hooks_.begin(), hooks_.end(), hook) == hooks_.end()) hooks_.push_back(hook);
}

void Clock::remove_hook(TickHook hook) {
  std::lock_guard guard(hooks_lock_);
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

}  // namespace pc
