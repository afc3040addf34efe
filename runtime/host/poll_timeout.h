// Poll timeouts for the front ends' input threads: milliseconds as poll()
// takes them, -1 meaning no timeout.
#pragma once

#include <algorithm>
#include <chrono>

namespace host {

// The milliseconds from now until `when`, rounded up; 0 once it has passed.
inline int milliseconds_until(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// The shorter of two timeouts.
inline int sooner(int timeout, int other) {
  return timeout < 0 ? other : other < 0 ? timeout : std::min(timeout, other);
}

}  // namespace host
