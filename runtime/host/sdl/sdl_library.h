// libSDL2, opened with dlopen the first time the window front end or the
// sound engine needs it, so that a program that shows no window and plays
// no tone never loads it, nor the forty-odd desktop and audio libraries it
// brings with it. The SDL functions the runtime calls are resolved once
// into a table of pointers typed from SDL's own declarations, so a call
// with the wrong arguments does not compile. SDL's constants, types and
// header-only macros come from its headers as they stand.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace host {

// Every SDL function the runtime calls, without its SDL_ prefix; adding a
// function is a line here.
#define HOST_SDL_FUNCTIONS(X) \
  X(CloseAudioDevice)         \
  X(CreateRenderer)           \
  X(CreateTexture)            \
  X(CreateWindow)             \
  X(DestroyRenderer)          \
  X(DestroyTexture)           \
  X(DestroyWindow)            \
  X(GetError)                 \
  X(GetRendererOutputSize)    \
  X(GetWindowFlags)           \
  X(GetWindowID)              \
  X(InitSubSystem)            \
  X(OpenAudioDevice)          \
  X(PauseAudioDevice)         \
  X(PollEvent)                \
  X(PushEvent)                \
  X(Quit)                     \
  X(QuitSubSystem)            \
  X(RegisterEvents)           \
  X(RenderClear)              \
  X(RenderCopy)               \
  X(RenderPresent)            \
  X(RenderReadPixels)         \
  X(SetHint)                  \
  X(SetRenderDrawColor)       \
  X(SetTextureScaleMode)      \
  X(SetWindowFullscreen)      \
  X(SetWindowTitle)           \
  X(StopTextInput)            \
  X(TLSCleanup)               \
  X(UpdateTexture)            \
  X(WaitEventTimeout)         \
  X(WasInit)

// The loaded library's functions: sdl().PollEvent(&event) calls SDL_PollEvent.
struct SdlFunctions {
#define HOST_SDL_FUNCTION_POINTER(name) decltype(&::SDL_##name) name;
  HOST_SDL_FUNCTIONS(HOST_SDL_FUNCTION_POINTER)
#undef HOST_SDL_FUNCTION_POINTER
};

// The name the dynamic linker finds the library by (its soname).
constexpr const char* sdl_library_name = "libSDL2-2.0.so.0";

// Loads the library on the first call, whichever thread makes it (later
// calls return at once): its functions, or null when it cannot be loaded
// or lacks one of them, with the reason in `problem` when given.
const SdlFunctions* load_sdl(std::string* problem = nullptr);

// The functions of the loaded library; only once load_sdl has returned them.
const SdlFunctions& sdl();

}  // namespace host
