// Tick thread. Deadlines are computed from the start time and the tick
// number, in nanoseconds of the steady clock, so 18.2 ticks a second hold
// over hours.
#include "runtime/host/tick_source.h"

#include <chrono>
#include <ctime>

namespace host {

namespace {
// One tick: 65536 / 1193182 s.
constexpr std::chrono::nanoseconds tick_number_to_time(uint64_t n) {
  return std::chrono::nanoseconds(static_cast<int64_t>(n * 65536ULL * 1000000000ULL / 1193182ULL));
}
}  // namespace

uint32_t ticks_since_midnight() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return static_cast<uint32_t>(seconds * pc::ticks_per_second) % pc::ticks_per_day;
}

TickSource::TickSource(pc::Clock& clock, std::function<void()> after_tick)
    : clock_(clock), after_tick_(std::move(after_tick)) {}

TickSource::~TickSource() { stop(); }

void TickSource::start() {
  if (thread_.joinable()) return;
  stop_requested_.store(false);
  thread_ = std::thread([this] { run(); });
}

void TickSource::stop() {
  if (!thread_.joinable()) return;
  stop_requested_.store(true);
  thread_.join();
}

void TickSource::run() {
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t n = 1; !stop_requested_.load(); ++n) {
    std::this_thread::sleep_until(start + tick_number_to_time(n));
    if (stop_requested_.load()) break;
    clock_.tick();
    after_tick_();
  }
}

}  // namespace host
