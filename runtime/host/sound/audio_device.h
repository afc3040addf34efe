// The machine's sound device through SDL2's audio subsystem (which reaches
// PipeWire, PulseAudio or ALSA): 16-bit mono at a fixed rate, filled by a
// routine that SDL calls on its own audio thread. Opening and closing keep
// whatever the audio libraries print off stderr, so nothing reaches the
// terminal the program draws on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace host::sound {

// The sample rate asked for; SDL converts when the device runs at another.
constexpr int sample_rate_hz = 48000;

class AudioDevice {
 public:
  // Fills `samples` with what plays next; runs on SDL's audio thread.
  using Fill = void (*)(void* context, std::span<int16_t> samples);

  // Opens the default output device, paused; null when there is none (or
  // SDL_AUDIODRIVER names none that works, or libSDL2 cannot be loaded).
  // Takes as long as the audio server needs to answer, up to a fraction of
  // a second.
  static std::unique_ptr<AudioDevice> open(Fill fill, void* context);
  // Closes the device; `fill` is not called after it returns.
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Starts calling `fill`.
  void start();

 private:
  AudioDevice(Fill fill, void* context) : fill_(fill), context_(context) {}
  static void fill_stream(void* userdata, uint8_t* stream, int length);

  Fill fill_;
  void* context_;
  // SDL's device id; 0 until the device is open.
  uint32_t id_ = 0;
};

}  // namespace host::sound
