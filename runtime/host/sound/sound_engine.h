// The one sound engine of the host: the PC speaker's notes played as square
// waves on the machine's sound device, back to back, on the audio thread,
// so the program never waits for a tone. The device is opened when the
// first note comes (on a thread of its own, so play returns at once) and
// closed when the notes are drained. Where no device can be opened, or
// silence is asked for, the notes keep their time without sound. Every
// front end gives its machine this engine as the speaker.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "runtime/host/sound/audio_device.h"
#include "runtime/host/sound/timed_notes.h"
#include "runtime/host/sound/tone_renderer.h"
#include "runtime/platform/speaker.h"

namespace host::sound {

// Where the notes go.
enum class Output : uint8_t { device, silent };

// The output the environment asks for: silent when PRIMES_SOUND is "off".
Output output_from_environment();

class SoundEngine final : public pc::Speaker {
 public:
  explicit SoundEngine(Output output);
  ~SoundEngine() override;
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Queues a note behind those still sounding; returns at once.
  void play(const pc::Note& note) override;
  // Notes queued or sounding.
  int pending_notes() const override;
  // Waits until every note has sounded (and reached the device), then
  // closes the device.
  void drain() override;

 private:
  enum class DeviceState : uint8_t { closed, opening, open, failed };

  static void fill(void* engine, std::span<int16_t> samples);
  void open_device();
  bool timing_only() const { return output_ == Output::silent || state_ == DeviceState::failed; }

  const Output output_;
  mutable std::mutex lock_;
  // Notified when the device state changes and after every buffer the device takes.
  std::condition_variable changed_;
  DeviceState state_ = DeviceState::closed;  // guarded by lock_
  ToneRenderer renderer_{sample_rate_hz};   // guarded by lock_
  mutable TimedNotes timed_;                 // guarded by lock_
  // Buffers of silence the device has taken since the last sound.
  int silent_buffers_ = 0;                   // guarded by lock_
  // Buffers the device has taken since it opened.
  uint64_t buffers_taken_ = 0;               // guarded by lock_
  std::unique_ptr<AudioDevice> device_;      // guarded by lock_
  std::thread opener_;
};

}  // namespace host::sound
