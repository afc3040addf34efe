// The library stays loaded for the life of the process: SDL's threads and
// the libraries it loads in turn may outlive any one user of it. A process
// that links SDL itself (the tests do) gets the same library back, since
// dlopen of a loaded soname returns it.
#include "runtime/host/sdl/sdl_library.h"

#include <dlfcn.h>

#include <optional>

namespace host {

namespace {

struct LoadedSdl {
  std::optional<SdlFunctions> functions;
  std::string problem;
};

LoadedSdl load() {
  LoadedSdl loaded;
  // RTLD_NOW: a library that lacks libraries of its own fails here, rather
  // than at some later call.
  void* library = dlopen(sdl_library_name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    loaded.problem = reason != nullptr ? reason : std::string("cannot load ") + sdl_library_name;
    return loaded;
  }
  SdlFunctions functions;
#define HOST_SDL_RESOLVE(name)                                                               \
  functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, "SDL_" #name)); \
  if (functions.name == nullptr) {                                                           \
    loaded.problem = std::string(sdl_library_name) + " has no SDL_" #name;                   \
    dlclose(library);                                                                        \
    return loaded;                                                                           \
  }
  HOST_SDL_FUNCTIONS(HOST_SDL_RESOLVE)
#undef HOST_SDL_RESOLVE
  loaded.functions = functions;
  return loaded;
}

// Made by the first caller; C++ makes the others wait for it.
const LoadedSdl& loaded_sdl() {
  static const LoadedSdl loaded = load();
  return loaded;
}

}  // namespace

const SdlFunctions* load_sdl(std::string* problem) {
  const LoadedSdl& loaded = loaded_sdl();
  if (!loaded.functions) {
    if (problem != nullptr) *problem = loaded.problem;
    return nullptr;
  }
  return &*loaded.functions;
}

const SdlFunctions& sdl() { return *loaded_sdl().functions; }

}  // namespace host
