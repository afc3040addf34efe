// SDL is loaded at the first tone (runtime/host/sdl/), and asked for its
// audio subsystem alone and for no signal handlers: the front ends own
// SIGINT and SIGTERM. Without the library there is no device. stderr is
// pointed at /dev/null while the libraries load and connect and while they
// shut down, the moments when ALSA and the sound servers' clients report
// missing cards and servers.
#include "runtime/host/sound/audio_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "runtime/host/sdl/sdl_library.h"

namespace host::sound {

namespace {

// Samples per callback: about 11 ms at 48 kHz, short enough that a tone
// starts within a frame of the screen's.
constexpr Uint16 buffer_samples = 512;

// stderr goes to /dev/null for the object's lifetime.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

void SDLCALL AudioDevice::fill_stream(void* userdata, Uint8* stream, int length) {
  const auto* device = static_cast<const AudioDevice*>(userdata);
  device->fill_(device->context_, {reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / sizeof(int16_t)});
}

std::unique_ptr<AudioDevice> AudioDevice::open(Fill fill, void* context) {
  QuietStderr quiet;
  if (load_sdl() == nullptr) return nullptr;
  // SDL frees its per-thread state (its error text) only for threads it
  // made; the engine opens from a thread of its own, which ends after this.
  struct ThreadStateCleanup {
    ~ThreadStateCleanup() { sdl().TLSCleanup(); }
  } cleanup;
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  std::unique_ptr<AudioDevice> device(new AudioDevice(fill, context));
  SDL_AudioSpec wanted{};
  wanted.freq = sample_rate_hz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = buffer_samples;
  wanted.callback = fill_stream;
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  device->id_ = sdl().OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device->id_ == 0) return nullptr;
  return device;
}

AudioDevice::~AudioDevice() {
  QuietStderr quiet;
  if (id_ != 0) sdl().CloseAudioDevice(id_);
  sdl().QuitSubSystem(SDL_INIT_AUDIO);
  // With no other part of SDL in use, its global state (hints, the
  // libraries it loaded) goes too.
  if (sdl().WasInit(SDL_INIT_EVERYTHING) == 0) sdl().Quit();
}

void AudioDevice::start() { sdl().PauseAudioDevice(id_, 0); }

}  // namespace host::sound
