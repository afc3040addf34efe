// One byte at a time, except for UTF-8 sequences; the only state is the
// held tail of a character and whether the last byte was a CR (so that the
// LF of a CR LF pair is not a second Enter, even across reads).
#include "runtime/host/stream/stream_keys.h"

#include <algorithm>
#include <optional>

#include "runtime/host/cp437.h"
#include "runtime/platform/keymap.h"

namespace host {

namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char backspace = 0x08;
constexpr char delete_byte = 0x7F;

pc::KeyEvent key_for_byte(uint8_t byte) {
  if (byte == line_feed) return pc::key_for_character('\r');
  if (byte == delete_byte) return pc::key_for_character(backspace);
  return pc::key_for_character(byte);
}

// The length of the UTF-8 sequence that `lead` starts, 0 for none.
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

}  // namespace

void StreamKeys::feed(std::string_view bytes, std::deque<pc::KeyEvent>& out) {
  held_.feed(bytes, [&](std::string_view text, bool at_end) { return decode(text, at_end, out); });
}

void StreamKeys::finish(std::deque<pc::KeyEvent>& out) {
  held_.finish([&](std::string_view text, bool at_end) { return decode(text, at_end, out); });
}

size_t StreamKeys::decode(std::string_view s, bool at_end, std::deque<pc::KeyEvent>& out) {
  const auto byte = static_cast<uint8_t>(s[0]);
  const bool follows_carriage_return = after_carriage_return_;
  after_carriage_return_ = s[0] == carriage_return;
  if (s[0] == line_feed && follows_carriage_return) return 1;
  const size_t length = utf8_length(byte);
  if (length == 0) {
    out.push_back(key_for_byte(byte));
    return 1;
  }
  const size_t present = std::min(length, s.size());
  bool well_formed = true;
  for (size_t i = 1; i < present; ++i) well_formed = well_formed && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80;
  if (well_formed && present < length && !at_end) return 0;
  if (well_formed && present == length) {
    char32_t code_point = byte & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
    const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    if (!overlong) {
      // A glyph types its byte with no key (Alt and the keypad); a
      // character with no glyph types nothing.
      if (const std::optional<uint8_t> glyph = cp437_byte_for(code_point)) out.push_back(pc::KeyEvent{0, *glyph, 0});
      return length;
    }
  }
  out.push_back(key_for_byte(byte));
  return 1;
}

}  // namespace host
