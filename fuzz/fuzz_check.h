// What every fuzz target uses to report a wrong answer: the rule that was
// broken and the values on both sides on stderr, then abort(), which
// libFuzzer records as a crash with its input and the replay driver as a
// failed test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Reports `rule` with `detail` and stops the process.
[[noreturn]] inline void fail(std::string_view rule, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(rule.size()), rule.data());
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::abort();
}

// fail(rule, detail()) unless `holds`; `detail` is only built on a failure.
template <class Detail>
void check(bool holds, std::string_view rule, Detail&& detail) {
  if (!holds) fail(rule, detail());
}

inline void check(bool holds, std::string_view rule) {
  if (!holds) fail(rule);
}

// `bytes` with every byte outside printable ASCII as \xHH, for messages.
inline std::string printable(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 15];
    }
  }
  return text;
}

}  // namespace fuzz
