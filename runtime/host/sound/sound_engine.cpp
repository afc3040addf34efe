// The audio thread and the program's thread share the renderer under one
// lock, held for the length of a buffer's rendering (microseconds) or of a
// queued note. The device state moves closed -> opening -> open or failed;
// drain closes an open device again, and a failed one stays failed, so a
// machine without sound tries once and then only keeps time.
#include "runtime/host/sound/sound_engine.h"

#include <cstdlib>
#include <string_view>

namespace host::sound {

namespace {

// Buffers of silence to wait for after the last note, so that its final
// samples have left SDL's buffers before the device is closed.
constexpr int trailing_silent_buffers = 2;
// How long drain waits for a device that stops taking buffers.
constexpr std::chrono::seconds stalled_device_limit{1};

}  // namespace

Output output_from_environment() {
  const char* value = std::getenv("PRIMES_SOUND");
  return value != nullptr && std::string_view(value) == "off" ? Output::silent : Output::device;
}

SoundEngine::SoundEngine(Output output) : output_(output) {}

SoundEngine::~SoundEngine() {
  if (opener_.joinable()) opener_.join();
  std::unique_ptr<AudioDevice> device;
  {
    std::lock_guard guard(lock_);
    device = std::move(device_);
  }
}

void SoundEngine::play(const pc::Note& note) {
  std::lock_guard guard(lock_);
  if (timing_only()) {
    timed_.play(note);
    return;
  }
  renderer_.queue(note);
  if (state_ != DeviceState::closed) return;
  state_ = DeviceState::opening;
  if (opener_.joinable()) opener_.join();
  opener_ = std::thread([this] { open_device(); });
}

int SoundEngine::pending_notes() const {
  std::lock_guard guard(lock_);
  return timing_only() ? timed_.pending_notes() : renderer_.pending_notes();
}

void SoundEngine::open_device() {
  std::unique_ptr<AudioDevice> device = AudioDevice::open(fill, this);
  {
    std::lock_guard guard(lock_);
    if (device) {
      // Started under the lock, so that drain cannot close it first; the
      // paused device's audio thread never takes this lock.
      device_ = std::move(device);
      state_ = DeviceState::open;
      silent_buffers_ = 0;
      device_->start();
    } else {
      // The notes that waited for the device keep their time from now.
      state_ = DeviceState::failed;
      for (const pc::Note& note : renderer_.take_notes()) timed_.play(note);
    }
  }
  changed_.notify_all();
}

void SoundEngine::fill(void* context, std::span<int16_t> samples) {
  auto& engine = *static_cast<SoundEngine*>(context);
  {
    std::lock_guard guard(engine.lock_);
    const bool was_silent = engine.renderer_.silent();
    engine.renderer_.render(samples);
    engine.silent_buffers_ = was_silent && engine.renderer_.silent() ? engine.silent_buffers_ + 1 : 0;
    ++engine.buffers_taken_;
  }
  engine.changed_.notify_all();
}

void SoundEngine::drain() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return state_ != DeviceState::opening; });
  if (timing_only()) {
    const TimedNotes::Clock::time_point end = timed_.take_end();
    guard.unlock();
    std::this_thread::sleep_until(end);
    return;
  }
  if (state_ != DeviceState::open) return;
  // Waits while the device keeps taking buffers; a device that stops is given up.
  while (!(renderer_.silent() && silent_buffers_ >= trailing_silent_buffers)) {
    const uint64_t seen = buffers_taken_;
    if (!changed_.wait_for(guard, stalled_device_limit, [&] { return buffers_taken_ != seen; })) break;
  }
  renderer_.clear();
  std::unique_ptr<AudioDevice> device = std::move(device_);
  state_ = DeviceState::closed;
  guard.unlock();
  device.reset();
}

}  // namespace host::sound
