// The way the graphics screen is drawn: the environment first, then what
// the terminal answered.
#include "runtime/host/terminal/graphics/graphics_kind.h"

#include <gtest/gtest.h>

namespace {

using host::GraphicsKind;

TEST(GraphicsKind, TheEnvironmentForcesOneElseTheAnswersDecide) {
  // A forced name wins even where the terminal did not answer for it: "kitty" with only sixel
  // answered still gives kitty. "Kitty" matches no name, so the answers decide and give sixel.
  // With both answered, kitty goes before sixel.
  const struct {
    const char* forced;  // PRIMES_GRAPHICS, or unset
    bool kitty, sixel;
    GraphicsKind kind;
  } cases[] = {
      {nullptr, false, false, GraphicsKind::symbols}, {nullptr, false, true, GraphicsKind::sixel},
      {nullptr, true, true, GraphicsKind::kitty},     {"symbols", true, true, GraphicsKind::symbols},
      {"sixel", false, false, GraphicsKind::sixel},   {"kitty", false, true, GraphicsKind::kitty},
      {"Kitty", false, true, GraphicsKind::sixel},    {"", true, false, GraphicsKind::kitty},
  };
  for (const auto& c : cases) {
    const host::EnvironmentLookup environment = [&c](std::string_view name) -> std::optional<std::string> {
      // A null `forced` must become nullopt here, since a std::string cannot be built from a null
      // pointer.
      if (name == "PRIMES_GRAPHICS" && c.forced) return c.forced;
      return std::nullopt;
    };
    EXPECT_EQ(host::choose_graphics_kind({c.kitty, c.sixel}, environment), c.kind) << (c.forced ? c.forced : "unset");
  }
}

}  // namespace
