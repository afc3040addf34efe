// The glyph table against an independent source (the C library's IBM437
// converter covers 0x20..0xFF except 0x7F, which it leaves as DEL), the
// control-range glyphs and the reverse lookup that typed characters use.
#include "runtime/host/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

#include "runtime/host/stream/stream_keys.h"
#include "runtime/host/terminal/key_decoder.h"

namespace {

using host::cp437_byte_for;
using host::cp437_glyphs;

std::string utf8_of(char32_t code_point) {
  std::string text;
  host::append_utf8(text, code_point);
  return text;
}

TEST(Cp437, MatchesTheSystemConverterFromSpaceUp) {
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the IBM437 converter is not installed";
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    char in = static_cast<char>(byte);
    char out[8] = {};
    char* in_pointer = &in;
    char* out_pointer = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left), static_cast<size_t>(-1)) << byte;
    EXPECT_EQ(utf8_of(cp437_glyphs[byte]), std::string(out, out_pointer)) << "byte " << byte;
  }
  iconv_close(converter);
}

TEST(Cp437, ShowsTheControlRangeAndDelAsGlyphs) {
  struct Glyph {
    uint8_t byte;
    char32_t code_point;
  };
  for (const Glyph& glyph : {Glyph{0x00, U' '}, Glyph{0x01, U'☺'}, Glyph{0x07, U'•'}, Glyph{0x0A, U'◙'},
                             Glyph{0x0D, U'♪'}, Glyph{0x1B, U'←'}, Glyph{0x1F, U'▼'}, Glyph{0x7F, U'⌂'},
                             Glyph{0xFB, U'√'}, Glyph{0xC9, U'╔'}, Glyph{0xCD, U'═'}, Glyph{0xBA, U'║'},
                             Glyph{0xB3, U'│'}, Glyph{0xC4, U'─'}, Glyph{0xDB, U'█'}, Glyph{0xFF, U'\u00A0'}})
    EXPECT_EQ(cp437_glyphs[glyph.byte], glyph.code_point) << int(glyph.byte);
  for (int byte = 1; byte < 0x20; ++byte) EXPECT_GE(cp437_glyphs[byte], 0x80u) << "byte " << byte << " is a control";
}

TEST(Cp437, EveryGlyphButNulsBlankIsDistinctAndFindsItsByte) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 0x100; ++byte) {
    EXPECT_TRUE(seen.insert(cp437_glyphs[byte]).second) << "byte " << byte;
    EXPECT_EQ(cp437_byte_for(cp437_glyphs[byte]), byte);
  }
  EXPECT_EQ(cp437_byte_for(U'€'), std::nullopt);
  EXPECT_EQ(cp437_byte_for(U'\u263B'), 0x02);
}

TEST(Cp437, AppendsUtf8OfEachLength) {
  EXPECT_EQ(utf8_of(U'A'), "A");
  EXPECT_EQ(utf8_of(U'é'), "\xc3\xa9");
  EXPECT_EQ(utf8_of(U'√'), "\xe2\x88\x9a");
  EXPECT_EQ(utf8_of(U'\U0001F600'), "\xf0\x9f\x98\x80");
}

// What either front end shows can be typed back: the UTF-8 of every glyph
// from 0x80 up decodes to its byte, in the terminal and in a stream.
TEST(Cp437, TypedGlyphsRoundTripThroughBothKeyReaders) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const std::string typed = utf8_of(cp437_glyphs[byte]);
    host::KeyDecoder decoder;
    std::vector<host::TerminalInput> inputs;
    decoder.feed(typed, inputs);
    ASSERT_EQ(inputs.size(), 1u) << byte;
    EXPECT_EQ(inputs[0].key.character, byte);
    EXPECT_EQ(inputs[0].key.scan_code, 0);

    host::StreamKeys keys;
    std::deque<pc::KeyEvent> events;
    keys.feed(typed, events);
    ASSERT_EQ(events.size(), 1u) << byte;
    EXPECT_EQ(events[0].character, byte);
  }
}

}  // namespace
