// Tick thread. Deadlines are computed from the start time and the tick
// number, so 18.2 ticks a second hold over hours; a source that falls
// behind (a stopped process, a suspended host) catches up with the ticks it
// owes, so the BIOS count stays true to the time of day. Start and stop are
// called from the program's thread only.
#include "runtime/host/tick_source.h"

#include <ctime>

namespace host {

namespace {
// One tick lasts 1 / 18.20648193359375 s = 16384 / 298295 s.
constexpr uint64_t tick_seconds_numerator = 16384;
constexpr uint64_t tick_seconds_denominator = 298295;
constexpr uint64_t nanoseconds_per_second = 1'000'000'000;
}  // namespace

std::chrono::nanoseconds time_of_tick(uint64_t n) {
  // Every 298295 ticks last exactly 16384 s; the rest is below 2^63 ns.
  const uint64_t whole = n / tick_seconds_denominator;
  const uint64_t rest = n % tick_seconds_denominator;
  return std::chrono::seconds(whole * tick_seconds_numerator) +
         std::chrono::nanoseconds(rest * tick_seconds_numerator * nanoseconds_per_second / tick_seconds_denominator);
}

uint32_t ticks_since_midnight() {
  // The fraction of the second counts: runs started in different ticks of
  // one second read different counts (and so draw different random numbers).
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const long double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + now.tv_nsec / 1e9L;
  return static_cast<uint32_t>(seconds * pc::ticks_per_second) % pc::ticks_per_day;
}

TickSource::TickSource(pc::Clock& clock, std::function<void()> after_tick)
    : clock_(clock), after_tick_(std::move(after_tick)) {}

TickSource::~TickSource() { stop(); }

void TickSource::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    stop_requested_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void TickSource::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    stop_requested_ = true;
  }
  stop_signal_.notify_all();
  thread_.join();
}

void TickSource::run() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock guard(lock_);
  for (uint64_t n = 1;; ++n) {
    if (stop_signal_.wait_until(guard, start + time_of_tick(n), [this] { return stop_requested_; })) return;
    guard.unlock();
    clock_.tick();
    after_tick_();
    guard.lock();
  }
}

}  // namespace host
