// The key decoder on byte strings: each dialect a terminal may speak, the
// answers to the open-time queries, and the held-back tails (a lone ESC, a
// cut sequence). Every case is also fed one byte at a time, which must give
// the same keys: terminals split their output wherever they like.
#include "runtime/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using host::KeyDecoder;
using host::TerminalInput;
using pc::KeyEvent;
namespace shift = pc::shift;

// Prefix expected on the separate cursor and editing keys. The keypad's own keys come without it:
// kitty's keypad Left expects scan 4B and no prefix, while ESC [ D expects the same scan with
// grey.
constexpr auto grey = KeyEvent::Prefix::extended;

// One expected key press. The defaults mean no modifiers and no prefix, so a short entry such as
// {0x1E, 'a'} also asserts that the decoder reported neither.
struct Key {
  uint8_t scan;
  uint8_t character;
  uint8_t shift_state = 0;
  KeyEvent::Prefix prefix = KeyEvent::Prefix::none;
  // Compares all four members, so a stray shift bit or a missing prefix fails a case even when
  // scan code and character are right.
  bool operator==(const Key&) const = default;
};

// Found by googletest when a key comparison fails. The int casts matter, since a uint8_t would be
// streamed as a raw character, and std::dec undoes the sticky std::hex for whatever is printed
// next.
std::ostream& operator<<(std::ostream& out, const Key& key) {
  return out << "{scan " << std::hex << int(key.scan) << ", char " << int(key.character) << ", shift "
             << int(key.shift_state) << (key.prefix == grey ? ", E0" : "") << std::dec << "}";
}

// Drops every input that is not a key, so a comparison through this helper cannot notice a
// terminal's answer. Tests that care about answers look at the inputs themselves.
std::vector<Key> keys_of(const std::vector<TerminalInput>& inputs) {
  std::vector<Key> keys;
  for (const TerminalInput& input : inputs)
    if (input.kind == TerminalInput::Kind::key)
      keys.push_back(Key{input.key.scan_code, input.key.character, input.key.shift_state, input.key.prefix});
  return keys;
}

// Feeds all bytes at once, then flushes (the wait for more ran out).
std::vector<Key> decode_whole(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<TerminalInput> inputs;
  decoder.feed(bytes, inputs);
  // Without the flush a held tail would never show up: a lone ESC becomes the Esc key only here.
  decoder.flush(inputs);
  return keys_of(inputs);
}

// Feeds one byte at a time, then flushes.
std::vector<Key> decode_bytewise(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<TerminalInput> inputs;
  // The view points at the loop variable, which is gone after this iteration, so the decoder has
  // to hold an unfinished sequence as bytes of its own and not as a view of the read.
  for (const char byte : bytes) decoder.feed(std::string_view(&byte, 1), inputs);
  decoder.flush(inputs);
  return keys_of(inputs);
}

struct Case {
  const char* what;
  // A std::string and not a C string, because Ctrl+Space is the byte 0, built as std::string(1,
  // '\0'); a conversion from a plain literal would stop at it.
  std::string bytes;
  std::vector<Key> keys;
};

// Names the case in test listings by what it decodes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// Carries one table row per test; the three tables below are instantiated on it separately, so a
// failing test's name tells which dialect broke.
class KeyDecoderCases : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderCases, DecodesToPcKeys) {
  const Case& c = GetParam();
  // Both expectations run even if the first fails. A failure in the second alone points at how the
  // decoder keeps state between reads, not at its tables.
  EXPECT_EQ(decode_whole(c.bytes), c.keys) << c.what;
  EXPECT_EQ(decode_bytewise(c.bytes), c.keys) << c.what << " (fed byte by byte)";
}

// The modifier parameter is one more than a sum of shift 1, alt 2 and ctrl 4. So ESC [ 1 ; 5 A has
// 5 - 1 = 4, Ctrl+Up, and 8 - 1 = 7 gives all three modifiers. Neither query answer is awaited
// here, which is why ESC _ G reads as typed keys and ESC [ 1 ; 2 R as Shift+F3.
const std::vector<Case> legacy_cases = {
    {"printable letter", "a", {{0x1E, 'a'}}},
    {"shifted letter", "A", {{0x1E, 'A', shift::left_shift}}},
    {"digits and blank", "1 0", {{0x02, '1'}, {0x39, ' '}, {0x0B, '0'}}},
    {"Enter is CR", "\r", {{0x1C, 13}}},
    {"DEL is Backspace", "\x7f", {{0x0E, 8}}},
    {"BS is Backspace", "\x08", {{0x0E, 8}}},
    {"Tab", "\t", {{0x0F, 9}}},
    {"Ctrl+C is Ctrl+Break", "\x03", {{0x46, 0, shift::ctrl}}},
    {"Ctrl+A", "\x01", {{0x1E, 1, shift::ctrl}}},
    {"Ctrl+Space", std::string(1, '\0'), {{0x03, 0, shift::ctrl}}},
    {"Ctrl+backslash", "\x1c", {{0x2B, 0x1C, shift::ctrl}}},
    {"lone ESC after the wait is Esc", "\x1b", {{0x01, 27}}},
    {"ESC ESC is two Esc keys", "\x1b\x1b", {{0x01, 27}, {0x01, 27}}},
    {"Alt+x", "\x1bx", {{0x2D, 0, shift::alt}}},
    {"Alt+Shift+x", "\x1bX", {{0x2D, 0, shift::alt | shift::left_shift}}},
    {"Alt+Enter", "\x1b\r", {{0x1C, 0, shift::alt}}},
    {"ESC [ alone after the wait is Alt+[", "\x1b[", {{0x1A, 0, shift::alt}}},
    {"Alt+_ and the keys after it (no graphics answer awaited)", "\x1b_G1\x1b_",
     {{0x0C, 0, shift::alt | shift::left_shift}, {0x22, 'G', shift::left_shift}, {0x02, '1'},
      {0x0C, 0, shift::alt | shift::left_shift}}},
    {"Up", "\x1b[A", {{0x48, 0, 0, grey}}},
    {"Down, Right, Left", "\x1b[B\x1b[C\x1b[D", {{0x50, 0, 0, grey}, {0x4D, 0, 0, grey}, {0x4B, 0, 0, grey}}},
    {"Up in cursor key mode", "\x1bOA", {{0x48, 0, 0, grey}}},
    {"Ctrl+Up", "\x1b[1;5A", {{0x48, 0, shift::ctrl, grey}}},
    {"Shift+Left", "\x1b[1;2D", {{0x4B, 0, shift::left_shift, grey}}},
    {"Ctrl+Alt+Shift+Right", "\x1b[1;8C", {{0x4D, 0, shift::ctrl | shift::alt | shift::left_shift, grey}}},
    {"Home and End", "\x1b[H\x1b[F", {{0x47, 0, 0, grey}, {0x4F, 0, 0, grey}}},
    {"Home and End, VT220", "\x1b[1~\x1b[4~", {{0x47, 0, 0, grey}, {0x4F, 0, 0, grey}}},
    {"Home and End, rxvt", "\x1b[7~\x1b[8~", {{0x47, 0, 0, grey}, {0x4F, 0, 0, grey}}},
    {"Insert, Delete", "\x1b[2~\x1b[3~", {{0x52, 0, 0, grey}, {0x53, 0, 0, grey}}},
    {"PgUp, PgDn", "\x1b[5~\x1b[6~", {{0x49, 0, 0, grey}, {0x51, 0, 0, grey}}},
    {"Shift+Delete", "\x1b[3;2~", {{0x53, 0, shift::left_shift, grey}}},
    {"F1..F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{0x3B, 0}, {0x3C, 0}, {0x3D, 0}, {0x3E, 0}}},
    {"F1..F4, old xterm", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {{0x3B, 0}, {0x3C, 0}, {0x3D, 0}, {0x3E, 0}}},
    {"F5..F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {{0x3F, 0}, {0x40, 0}, {0x41, 0}, {0x42, 0}, {0x43, 0}, {0x44, 0}}},
    {"F11, F12", "\x1b[23~\x1b[24~", {{0x57, 0}, {0x58, 0}}},
    {"Shift+F1", "\x1b[1;2P", {{0x3B, 0, shift::left_shift}}},
    {"Alt+F12", "\x1b[24;3~", {{0x58, 0, shift::alt}}},
    {"Shift+F3 (not a cursor report after open)", "\x1b[1;2R", {{0x3D, 0, shift::left_shift}}},
    {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {{0x3B, 0}, {0x3F, 0}}},
    {"Shift+Tab", "\x1b[Z", {{0x0F, 0, shift::left_shift}}},
    {"keypad Enter and 5 in application mode", "\x1bOM\x1bOu", {{0x1C, 13, 0, grey}, {0x4C, '5'}}},
    {"keypad begin", "\x1b[E", {{0x4C, 0}}},
    {"xterm modifyOtherKeys Ctrl+C", "\x1b[27;5;99~", {{0x46, 0, shift::ctrl}}},
    {"focus reports and unknown sequences are ignored", "\x1b[I\x1b[O\x1b[?1049h\x1b[>0;10;1c", {}},
    {"text around a sequence", "1\x1b[A2", {{0x02, '1'}, {0x48, 0, 0, grey}, {0x03, '2'}}},
};

// The form is key code, modifiers and text, separated by semicolons, with sub-fields after a
// colon. Modifiers again count from one, with Caps Lock adding 64 and Num Lock 128: 69 - 1 = 68 is
// Caps Lock plus ctrl. A sub-field after the modifiers is the event, where 2 is a repeat and 3 a
// release. Text is a decimal code point, so 233 is the e with acute accent, code page 437 byte
// 82h.
const std::vector<Case> kitty_cases = {
    {"Esc", "\x1b[27u", {{0x01, 27}}},
    {"Enter, Tab, Backspace", "\x1b[13u\x1b[9u\x1b[127u", {{0x1C, 13}, {0x0F, 9}, {0x0E, 8}}},
    {"plain key with its text", "\x1b[97;;97u", {{0x1E, 'a'}}},
    {"plain key without text", "\x1b[97u", {{0x1E, 'a'}}},
    {"Shift+a with text", "\x1b[97;2;65u", {{0x1E, 'A', shift::left_shift}}},
    {"Shift+1 without text (US layout)", "\x1b[49;2u", {{0x02, '!', shift::left_shift}}},
    {"alternate key sub-field", "\x1b[97:65;2;65u", {{0x1E, 'A', shift::left_shift}}},
    {"Caps Lock in the modifiers", "\x1b[97;65;65u", {{0x1E, 'A', shift::caps_lock}}},
    {"Caps Lock without text", "\x1b[97;65u", {{0x1E, 'A', shift::caps_lock}}},
    {"Num Lock in the modifiers", "\x1b[49;129;49u", {{0x02, '1', shift::num_lock}}},
    {"Esc with Num Lock", "\x1b[27;129u", {{0x01, 27, shift::num_lock}}},
    {"Ctrl+C is Ctrl+Break", "\x1b[99;5u", {{0x46, 0, shift::ctrl}}},
    {"Ctrl+C with Caps Lock is Ctrl+Break", "\x1b[99;69u", {{0x46, 0, shift::ctrl | shift::caps_lock}}},
    {"Ctrl+Shift+C is not Break", "\x1b[99;6u", {{0x2E, 3, shift::ctrl | shift::left_shift}}},
    {"Ctrl+Pause is Ctrl+Break", "\x1b[57362;5u", {{0x46, 0, shift::ctrl}}},
    {"Ctrl+A", "\x1b[97;5u", {{0x1E, 1, shift::ctrl}}},
    {"Alt+a", "\x1b[97;3u", {{0x1E, 0, shift::alt}}},
    {"Ctrl+Enter", "\x1b[13;5u", {{0x1C, '\n', shift::ctrl}}},
    {"keypad 0 with Num Lock", "\x1b[57399;129;48u", {{0x52, '0', shift::num_lock}}},
    {"keypad Enter", "\x1b[57414u", {{0x1C, 13, 0, grey}}},
    {"keypad Left is not a grey key", "\x1b[57417u", {{0x4B, 0}}},
    {"a text-only key", "\x1b[0;;233u", {{0, 0x82}}},
    {"a letter outside ASCII", "\x1b[233;;233u", {{0, 0x82}}},
    {"modifier and lock keys alone give nothing", "\x1b[57441;2u\x1b[57358;65u\x1b[57360u", {}},
    {"releases give nothing (each press brings its own)", "\x1b[97;1:3u\x1b[1;1:3A", {}},
    {"repeats are presses", "\x1b[97;1:2u", {{0x1E, 'a'}}},
    {"arrows keep their legacy form", "\x1b[1;129A", {{0x48, 0, shift::num_lock, grey}}},
};

// Characters without a US key get scan code 0 and their code page 437 byte, which is how the
// smiling face (0, 1) stays apart from Ctrl+A (1E, 1). E0 81 81 would decode to 41h, 'A', if
// overlong forms were let through. Two literals are split before their last letter because a hex
// escape swallows every hex digit that follows it.
const std::vector<Case> utf8_cases = {
    {"a Latin letter", "\xc3\xa9", {{0, 0x82}}},
    {"the square root sign", "\xe2\x88\x9a", {{0, 0xFB}}},
    {"a box-drawing glyph", "\xe2\x95\x94", {{0, 0xC9}}},
    {"the smiling face is byte 1, not Ctrl+A", "\xe2\x98\xba", {{0, 0x01}}},
    {"a character with no glyph is dropped", "\xe2\x82\xac", {}},
    {"a character beyond the BMP is dropped", "\xf0\x9f\x98\x80", {}},
    {"a stray continuation byte is dropped", "\xa9" "a", {{0x1E, 'a'}}},
    {"an overlong form is dropped", "\xe0\x81\x81" "b", {{0x30, 'b'}}},
    {"Alt with a non-US character gives nothing", "\x1b\xc3\xa9", {}},
};

INSTANTIATE_TEST_SUITE_P(Legacy, KeyDecoderCases, testing::ValuesIn(legacy_cases));
INSTANTIATE_TEST_SUITE_P(Kitty, KeyDecoderCases, testing::ValuesIn(kitty_cases));
INSTANTIATE_TEST_SUITE_P(Utf8, KeyDecoderCases, testing::ValuesIn(utf8_cases));

// The three reads together spell ESC [ 1 ; 5 A. No flush comes between them, so the ESC must not
// be given out early as a key of its own.
TEST(KeyDecoder, HoldsALoneEscapeUntilTheWaitRunsOut) {
  KeyDecoder decoder;
  std::vector<TerminalInput> inputs;
  decoder.feed("\x1b", inputs);
  EXPECT_TRUE(inputs.empty());
  // While this is true the decoder has bytes whose meaning depends on what comes next; a flush at
  // this point would turn the ESC into Esc.
  EXPECT_TRUE(decoder.holding());
  decoder.feed("[1;", inputs);
  EXPECT_TRUE(inputs.empty());
  decoder.feed("5A", inputs);
  EXPECT_EQ(keys_of(inputs), (std::vector<Key>{{0x48, 0, shift::ctrl, grey}}));
  // A completed sequence leaves nothing behind, so there is no tail left to wait for.
  EXPECT_FALSE(decoder.holding());
}

// Differs from ESC [ alone, which a flush turns into Alt+[: once parameters have arrived, the
// bytes can no longer be a typed chord and give no key at all.
TEST(KeyDecoder, DropsACutSequenceWhenTheWaitRunsOut) {
  KeyDecoder decoder;
  std::vector<TerminalInput> inputs;
  decoder.feed("\x1b[1;5", inputs);
  decoder.flush(inputs);
  EXPECT_TRUE(inputs.empty());
  // After the flush the x must be an ordinary letter. If the cut sequence were still open, x would
  // be taken as its final byte and vanish.
  decoder.feed("x", inputs);
  EXPECT_EQ(keys_of(inputs), (std::vector<Key>{{0x2D, 'x'}}));
}

TEST(KeyDecoder, EndlessSequencesAndStringsAreSkippedNotHeldForever) {
  // Their bytes are dropped as they come; their end (a control sequence's
  // final byte, a string's ESC \ or any other ESC) ends them, or the wait
  // for the rest running out does.
  struct Endless {
    const char* opening;
    char filler;
    std::string rest;
    // Expected when `rest` arrives while the sequence or string is still open, so the first bytes
    // of `rest` may serve to end it.
    std::vector<Key> keys_at_its_end;
    // Expected when a flush comes before `rest`, so every byte of `rest` is read afresh.
    std::vector<Key> keys_after_the_wait;
  };
  const Endless cases[] = {
      {"\x1b[", '1', "ab", {{0x30, 'b'}}, {{0x1E, 'a'}, {0x30, 'b'}}},
      {"\x1b_G", 'a', "\x1b\\ab", {{0x1E, 'a'}, {0x30, 'b'}}, {{0x2B, 0, shift::alt}, {0x1E, 'a'}, {0x30, 'b'}}},
      {"\x1b_G", 'a', "\x1b[Ab", {{0x48, 0, 0, grey}, {0x30, 'b'}}, {{0x48, 0, 0, grey}, {0x30, 'b'}}},
  };
  for (const Endless& c : cases) {
    for (const bool wait_runs_out : {false, true}) {
      KeyDecoder decoder;
      // Needed for the two string rows: without an awaited answer ESC _ G is Alt+_ followed by G,
      // and the filler would come out as typed letters.
      decoder.set_graphics_answers(KeyDecoder::GraphicsAnswers::expected);
      std::vector<TerminalInput> inputs;
      decoder.feed(c.opening, inputs);
      // A million filler bytes in a thousand reads. Nothing may come out, yet the decoder still
      // has to report that it is in the middle of something.
      for (int read = 0; read < 1000; ++read) decoder.feed(std::string(1000, c.filler), inputs);
      EXPECT_TRUE(inputs.empty()) << c.opening;
      EXPECT_TRUE(decoder.holding()) << c.opening;
      if (wait_runs_out) decoder.flush(inputs);
      decoder.feed(c.rest, inputs);
      EXPECT_EQ(keys_of(inputs), wait_runs_out ? c.keys_after_the_wait : c.keys_at_its_end)
          << testing::PrintToString(c.rest) << (wait_runs_out ? " after the wait" : "");
      EXPECT_FALSE(decoder.holding()) << c.opening;
    }
  }
}

// Covers what the byte-by-byte cases cannot: sequences near and past the length limit, and strings
// longer than a read, cut at many different places.
TEST(KeyDecoder, TheSameBytesGiveTheSameKeysHoweverTheyAreSplit) {
  const std::string ones_62(62, '1');  // with ESC [: 64 bytes, too long to be a key
  // With ESC [ and the final A this makes 64 bytes, which still decode to a plain Up; one more
  // digit and the whole sequence gives nothing.
  const std::string ones_61(61, '1');
  const std::string long_string(2000, 'a');
  constexpr uint8_t alt_shift = shift::alt | shift::left_shift;  // Alt+_
  struct Split {
    std::string bytes;
    std::vector<Key> keys;
    // Number of graphics answers the bytes should produce. Zero also covers a string broken off by
    // another ESC or by the end of the wait, neither of which counts as an answer.
    int graphics_answers = 0;
  };
  // An overlong sequence is still followed to its end, so its tail is not typed: after 62 digits,
  // two blanks and A are swallowed and only the next ESC [ A gives Up. A byte that cannot continue
  // the sequence ends it and is read as a key: a digit after the 70 blanks types 1, and a CR among
  // the digits is Enter.
  const Split cases[] = {
      {"a\x1b[" + std::string(70, '1') + "Ab", {{0x1E, 'a'}, {0x30, 'b'}}},
      {"\x1b[" + ones_62 + "A", {}},
      {"\x1b[" + ones_61 + "A", {{0x48, 0, 0, grey}}},
      {"\x1b[" + ones_62 + "  A\x1b[A", {{0x48, 0, 0, grey}}},
      {"\x1b[" + std::string(70, ' ') + "1x", {{0x02, '1'}, {0x2D, 'x'}}},
      {"\x1b[" + std::string(100, '1') + "\rz", {{0x1C, '\r'}, {0x2C, 'z'}}},
      {"\x1b[" + std::string(200, ';') + "u\x1b[1;5A", {{0x48, 0, shift::ctrl, grey}}},
      {"x\x1b[1;5A\x1bOP\xc3\xa9\x1b[27u\x1b[52;;52u\x1bx", {{0x2D, 'x'}, {0x48, 0, shift::ctrl, grey}, {0x3B, 0},
                                                           {0, 0x82}, {0x01, 27}, {0x05, '4'}, {0x2D, 0, shift::alt}}},
      // A graphics answer that never ends takes every byte after it, up to the wait.
      {std::string(1, '\0') + "\x1b_G" + std::string(1023, 'a') + "[x", {{0x03, 0, shift::ctrl}}},
      {"\x1b_G" + long_string + "\x1b", {}},
      {"\x1b_G" + long_string + "\x1b\\x", {{0x2D, 'x'}}, 1},
      // ESC _ before anything but G is Alt+_, even while the answer is awaited.
      {"a\x1b_Gi=31;OK\x1b\\b\x1b_x\x1b\\c",
       {{0x1E, 'a'}, {0x30, 'b'}, {0x0C, 0, alt_shift}, {0x2D, 'x'}, {0x2B, 0, shift::alt}, {0x2E, 'c'}}, 1},
      {"\x1b_\x1b\\x\x1b_\x1b\x1b\\\x1b_",
       {{0x0C, 0, alt_shift}, {0x2B, 0, shift::alt}, {0x2D, 'x'}, {0x0C, 0, alt_shift}, {0x01, 27},
        {0x2B, 0, shift::alt}, {0x0C, 0, alt_shift}}},
      // Any other ESC ends the string, unanswered, and starts the next token.
      {"\x1b_Gi=31;OK" + long_string + "\x1b[1;5A\x1bxy", {{0x48, 0, shift::ctrl, grey}, {0x2D, 0, shift::alt}, {0x15, 'y'}}},
  };
  // Feeds the bytes in the reads that `read_end` cuts, as while the open
  // queries are answered, then flushes; whether the keys and the graphics
  // answers came out right.
  const auto check = [](const Split& c, const auto& read_end, const std::string& how) {
    KeyDecoder decoder;
    decoder.set_graphics_answers(KeyDecoder::GraphicsAnswers::expected);
    std::vector<TerminalInput> inputs;
    // `read_end` gets the start of a read and returns its end, which has to lie beyond the start
    // or the loop would not advance.
    for (size_t at = 0; at < c.bytes.size();) {
      const size_t end = read_end(at);
      decoder.feed(std::string_view(c.bytes).substr(at, end - at), inputs);
      at = end;
    }
    decoder.flush(inputs);
    // Counted separately because keys_of leaves answers out, so a lost or doubled one would pass
    // the key comparison.
    const auto answers = std::count_if(inputs.begin(), inputs.end(), [](const TerminalInput& input) {
      return input.kind == TerminalInput::Kind::graphics_reply;
    });
    EXPECT_EQ(keys_of(inputs), c.keys) << testing::PrintToString(c.bytes) << how;
    EXPECT_EQ(answers, c.graphics_answers) << testing::PrintToString(c.bytes) << how;
    // The expectations above only record failures and return nothing, so the comparison is
    // repeated to let the caller stop after the first wrong split.
    return keys_of(inputs) == c.keys && answers == c.graphics_answers;
  };
  for (const Split& c : cases) {
    // If the bytes decode wrongly even in one read, the splits would only repeat the same failure.
    if (!check(c, [&](size_t) { return c.bytes.size(); }, " in one read")) continue;
    // Cut once at every place, and cut into equal pieces of every size; the
    // first wrong split of each kind is reported.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut)
      if (!check(c, [&](size_t at) { return at < cut ? cut : c.bytes.size(); }, " cut at " + std::to_string(cut))) break;
    // Size 1 is the byte-by-byte feed; sizes above 64 let a sequence cross the length limit inside
    // a single read.
    for (size_t piece = 1; piece <= 70; ++piece)
      if (!check(c, [&](size_t at) { return std::min(at + piece, c.bytes.size()); },
                 " in pieces of " + std::to_string(piece)))
        break;
  }
}

TEST(KeyDecoder, RecognisesTheAnswersToTheOpenQueriesAmongTypedKeys) {
  KeyDecoder decoder;
  // ESC [ row ; column R has the same form as F3 with a modifier, so the decoder reads it as a
  // cursor report only while one is expected.
  decoder.set_cursor_reports(KeyDecoder::CursorReports::expected);
  std::vector<TerminalInput> inputs;
  decoder.feed("12\x1b[31;7R\x1b[?25u3\x1b[?62;22c", inputs);
  // An assertion, since the lines below index up to inputs[5]. The six are three typed digits and
  // three answers, in the order they arrived.
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(inputs[0].key.character, '1');
  EXPECT_EQ(inputs[1].key.character, '2');
  EXPECT_EQ(inputs[2].kind, TerminalInput::Kind::cursor_position);
  EXPECT_EQ(inputs[2].row, 31);
  EXPECT_EQ(inputs[2].column, 7);
  EXPECT_EQ(inputs[3].kind, TerminalInput::Kind::keyboard_flags);
  EXPECT_EQ(inputs[3].flags, 25);
  EXPECT_EQ(inputs[4].key.character, '3');
  EXPECT_EQ(inputs[5].kind, TerminalInput::Kind::device_attributes);
  // Sixel support is parameter 4 in the device attributes; 62;22 does not list it.
  EXPECT_FALSE(inputs[5].sixel);
}

TEST(KeyDecoder, RecognisesTheGraphicsAnswers) {
  // A kitty graphics answer (an APC string, cut between two reads), the
  // cell size in pixels, and device attributes with and without sixel.
  KeyDecoder decoder;
  decoder.set_graphics_answers(KeyDecoder::GraphicsAnswers::expected);
  std::vector<TerminalInput> inputs;
  decoder.feed("\x1b_Gi=31;OK", inputs);
  EXPECT_TRUE(inputs.empty());
  decoder.feed("\x1b\\a\x1b[6;17;9t\x1b[?63;1;2;4;6;9c\x1b[?1;2cb", inputs);
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(inputs[0].kind, TerminalInput::Kind::graphics_reply);
  EXPECT_TRUE(inputs[0].accepted);
  EXPECT_EQ(inputs[1].key.character, 'a');
  EXPECT_EQ(inputs[2].kind, TerminalInput::Kind::cell_size);
  // The report 6;17;9 gives the height before the width, so swapping them would show here.
  EXPECT_EQ(inputs[2].height, 17);
  EXPECT_EQ(inputs[2].width, 9);
  EXPECT_EQ(inputs[3].kind, TerminalInput::Kind::device_attributes);
  // The list 63;1;2;4;6;9 contains a 4; the second report, 1;2, does not.
  EXPECT_TRUE(inputs[3].sixel);
  EXPECT_EQ(inputs[4].kind, TerminalInput::Kind::device_attributes);
  EXPECT_FALSE(inputs[4].sixel);
  EXPECT_EQ(inputs[5].key.character, 'b');
}

TEST(KeyDecoder, AGraphicsAnswerIsAcceptedOnlyWhenItsMessageIsOK) {
  // OKAY shows that the message is compared whole and not by its beginning, and a bare OK that it
  // counts only after the semicolon that ends the control data.
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {{"i=31;OK", true},
               {"i=31;EINVAL:unknown format", false},
               {"i=31;OKAY", false},
               {"OK", false},
               {"i=31;OK and a message far longer than any answer", false}};
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.set_graphics_answers(KeyDecoder::GraphicsAnswers::expected);
    std::vector<TerminalInput> inputs;
    decoder.feed(std::string("\x1b_G") + c.answer + "\x1b\\", inputs);
    // A refusal is still exactly one answer, so whoever waits for the reply learns of it and need
    // not sit out the wait.
    ASSERT_EQ(inputs.size(), 1u) << c.answer;
    EXPECT_EQ(inputs[0].kind, TerminalInput::Kind::graphics_reply) << c.answer;
    EXPECT_EQ(inputs[0].accepted, c.accepted) << c.answer;
  }
}

}  // namespace
