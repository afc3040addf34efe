// Code page 437, the PC's built-in character set, as Unicode: what each
// byte of video memory looks like, and which byte a typed character is.
// Both front ends show video memory through this one table, so a byte is
// always a glyph and never a control code (0x00 shows as a blank, 0x01 as
// the smiling face, 0x7F as the house, 0xFB as the square-root sign).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The Unicode code point of each of the 256 glyphs; 0x00 is a blank.
extern const std::array<char32_t, 256> cp437_glyphs;

// Appends `code_point` to `out` in UTF-8 (1 to 4 bytes).
void append_utf8(std::string& out, char32_t code_point);

// The UTF-8 of one glyph: every glyph lies in the Basic Multilingual Plane,
// so 1 to 3 bytes; the fourth is 0, so a copier may move all four at once.
struct Utf8Glyph {
  char bytes[4];
  uint8_t length;
};
// The UTF-8 of each of the 256 glyphs, encoded once at start-up.
extern const std::array<Utf8Glyph, 256> cp437_utf8;

// Appends the UTF-8 of the glyph of `byte` to `out`.
inline void append_glyph(std::string& out, uint8_t byte) {
  out.append(cp437_utf8[byte].bytes, cp437_utf8[byte].length);
}

// The byte whose glyph is `code_point` (ASCII is itself; 0x00 is never
// answered, as its blank is the space's). A binary search of 256 entries.
std::optional<uint8_t> cp437_byte_for(char32_t code_point);

}  // namespace host
