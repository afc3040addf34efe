/*
 * Picks how graphics are drawn: an exact, case-sensitive name in the environment wins over the
 * terminal's answers, and symbols are the fallback because they need no answer.
 */
#include "runtime/host/terminal/graphics/graphics_kind.h"

namespace host {

GraphicsKind choose_graphics_kind(const GraphicsAnswers& answers, const EnvironmentLookup& environment) {
  if (const std::optional<std::string> forced = environment("PRIMES_GRAPHICS")) {
    if (*forced == "kitty") return GraphicsKind::kitty;
    if (*forced == "sixel") return GraphicsKind::sixel;
    if (*forced == "symbols") return GraphicsKind::symbols;
  }
  if (answers.kitty) return GraphicsKind::kitty;
  if (answers.sixel) return GraphicsKind::sixel;
  return GraphicsKind::symbols;
}

}  // namespace host
