// The runtime's SDL table in a process that links SDL itself, as this test
// program does: every function resolves to the one the linker bound, so the
// window and sound tests' own SDL calls and the runtime's reach one library
// with one state.
#include "runtime/host/sdl/sdl_library.h"

#include <gtest/gtest.h>

namespace {

template <typename Function>
const void* address_of(Function* function) {
  return reinterpret_cast<const void*>(function);
}

TEST(SdlLibrary, ResolvesEveryFunctionToTheLibraryTheProcessLinked) {
  std::string problem;
  ASSERT_NE(host::load_sdl(&problem), nullptr) << problem;
  EXPECT_EQ(host::load_sdl(), &host::sdl());
#define EXPECT_SAME_FUNCTION(name) EXPECT_EQ(address_of(host::sdl().name), address_of(&SDL_##name)) << "SDL_" #name;
  HOST_SDL_FUNCTIONS(EXPECT_SAME_FUNCTION)
#undef EXPECT_SAME_FUNCTION
}

}  // namespace
