// The decoder takes one token at a time from the front of the held bytes:
// a control byte, a printable byte, a UTF-8 character, or an ESC sequence.
// A token that is cut off at the end of the bytes is held back until more
// come (or until flush()). Every key becomes the press a PC keyboard would
// make for it: the make code of scan code set 1, the character code the
// BIOS would store, and the shift-state byte with the modifiers the
// terminal reported. Grey keys (arrows, Home, End, Insert, Delete, PgUp,
// PgDn) carry the enhanced keyboard's E0 prefix; keypad keys do not.
#include "runtime/host/terminal/key_decoder.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "runtime/host/cp437.h"
#include "runtime/host/key_strike.h"
#include "runtime/platform/keymap.h"

namespace host {

namespace {

using pc::KeyEvent;

constexpr char escape_byte = 0x1B;
constexpr char delete_byte = 0x7F;
// A control sequence whose parameter and intermediate bytes run to this
// many bytes (ESC [ included) is garbage: it is dropped through its final
// byte, whether that comes in the same read or later.
constexpr size_t longest_sequence = 64;
// Of a graphics answer, the bytes kept to read its message: an answer to
// the query ("i=31;OK") is far shorter, so a longer one is no OK.
constexpr size_t graphics_answer_kept = 32;

bool parameter_byte(char c) { return c >= 0x30 && c <= 0x3F; }
bool intermediate_byte(char c) { return c >= 0x20 && c <= 0x2F; }
bool final_byte(char c) { return c >= 0x40 && c <= 0x7E; }

// Make codes of keypad keys that keyboard.h does not name.
constexpr uint8_t scan_keypad_5 = 0x4C;
constexpr uint8_t scan_keypad_minus = 0x4A;
constexpr uint8_t scan_keypad_plus = 0x4E;
constexpr uint8_t scan_keypad_star = 0x37;
constexpr uint8_t scan_slash = 0x35;  // the keypad's / is E0 35

// Bits of the xterm and kitty modifier parameter, which is 1 + these bits.
namespace modifier {
constexpr int shift = 1;
constexpr int alt = 2;
constexpr int ctrl = 4;
constexpr int caps_lock = 64;
constexpr int num_lock = 128;
}  // namespace modifier

// The kitty protocol's key numbers (Unicode private use area) that matter.
namespace kitty {
constexpr int private_use_first = 57344;
constexpr int private_use_last = 63743;
constexpr int scroll_lock = 57359;
constexpr int pause = 57362;
constexpr int keypad_first = 57399;  // KP_0 .. KP_9, then the keys below
constexpr int keypad_decimal = 57409;
constexpr int keypad_divide = 57410;
constexpr int keypad_multiply = 57411;
constexpr int keypad_subtract = 57412;
constexpr int keypad_add = 57413;
constexpr int keypad_enter = 57414;
constexpr int keypad_equal = 57415;
constexpr int keypad_separator = 57416;
constexpr int keypad_left = 57417;  // then RIGHT UP DOWN PAGE_UP PAGE_DOWN HOME END INSERT DELETE
constexpr int keypad_begin = 57427;
constexpr int release_event = 3;
}  // namespace kitty

constexpr uint8_t shift_bits = pc::shift::left_shift | pc::shift::right_shift;

uint8_t shift_state_for(int parameter) {
  const int bits = parameter > 0 ? parameter - 1 : 0;
  uint8_t state = 0;
  if (bits & modifier::shift) state |= pc::shift::left_shift;
  if (bits & modifier::alt) state |= pc::shift::alt;
  if (bits & modifier::ctrl) state |= pc::shift::ctrl;
  if (bits & modifier::caps_lock) state |= pc::shift::caps_lock;
  if (bits & modifier::num_lock) state |= pc::shift::num_lock;
  return state;
}

bool only_ctrl(uint8_t state) { return (state & (shift_bits | pc::shift::ctrl | pc::shift::alt)) == pc::shift::ctrl; }

// The make code of the US key that types the printable ASCII `c`; 0 for
// anything else.
uint8_t scan_of(char32_t c) {
  if (c < 0x20 || c >= 0x7F) return 0;
  return pc::key_for_character(static_cast<uint8_t>(c)).scan_code;
}

// What Shift makes of the US key whose unshifted character is `c`.
char32_t shifted_us(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  constexpr std::u32string_view plain = U"`1234567890-=[]\\;',./";
  constexpr std::u32string_view shifted = U"~!@#$%^&*()_+{}|:\"<>?";
  const size_t at = plain.find(c);
  return at == std::u32string_view::npos ? c : shifted[at];
}

// The character code the BIOS stores for Ctrl with the key whose unshifted
// character is `c` (0 for keys that have none).
uint8_t ctrl_character(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 1);
  switch (c) {
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '6': return 0x1E;
    case '-': return 0x1F;
    case ' ': return ' ';
    default: return 0;
  }
}

KeyEvent grey_key(uint8_t scan, uint8_t state) { return KeyEvent{scan, 0, state, KeyEvent::Prefix::extended}; }

uint8_t function_key_scan(int n) {
  if (n <= 10) return static_cast<uint8_t>(pc::scan::f1 + n - 1);
  return n == 11 ? pc::scan::f11 : pc::scan::f12;
}

// A key that types a character: `base` is the key's unshifted character,
// `text` what the terminal says it typed (if it says), `state` the shift
// state. Ctrl with C alone is Ctrl+Break.
std::optional<KeyEvent> character_key(char32_t base, std::optional<char32_t> text, uint8_t state) {
  if (base == 'c' && only_ctrl(state)) return ctrl_break_key(state);
  const uint8_t scan = scan_of(base);
  if (state & pc::shift::alt) {
    if (scan == 0) return std::nullopt;
    return KeyEvent{scan, 0, state};
  }
  if (state & pc::shift::ctrl) return KeyEvent{scan, ctrl_character(base), state};
  char32_t typed = base;
  if (text) {
    typed = *text;
  } else {
    if (state & shift_bits) typed = shifted_us(typed);
    if ((state & pc::shift::caps_lock) && typed < 0x80 && std::isalpha(static_cast<int>(typed)))
      typed ^= 0x20;
  }
  if (typed >= 0x20 && typed < 0x7F) return KeyEvent{scan, static_cast<uint8_t>(typed), state};
  const std::optional<uint8_t> byte = cp437_byte_for(typed);
  if (!byte) return std::nullopt;
  return KeyEvent{scan, *byte, state};
}

// A keypad key that types `character` (0 when Ctrl or Alt is held).
KeyEvent keypad_character(uint8_t scan, char character, uint8_t state,
                          KeyEvent::Prefix prefix = KeyEvent::Prefix::none) {
  const bool plain = (state & (pc::shift::ctrl | pc::shift::alt)) == 0;
  return KeyEvent{scan, plain ? static_cast<uint8_t>(character) : uint8_t{0}, state, prefix};
}

// The keypad digit keys' make codes, '0' to '9'.
constexpr uint8_t keypad_digit_scans[10] = {pc::scan::insert, pc::scan::end,  pc::scan::down,  pc::scan::page_down,
                                            pc::scan::left,   scan_keypad_5,   pc::scan::right, pc::scan::home,
                                            pc::scan::up,     pc::scan::page_up};

// A keypad key by the character it types; nullopt for none.
std::optional<KeyEvent> keypad_key(char character, uint8_t state) {
  if (character >= '0' && character <= '9') return keypad_character(keypad_digit_scans[character - '0'], character, state);
  switch (character) {
    case '.': return keypad_character(pc::scan::del, '.', state);
    case '/': return keypad_character(scan_slash, '/', state, KeyEvent::Prefix::extended);
    case '*': return keypad_character(scan_keypad_star, '*', state);
    case '-': return keypad_character(scan_keypad_minus, '-', state);
    case '+': return keypad_character(scan_keypad_plus, '+', state);
    case '\r': return keypad_character(pc::scan::enter, '\r', state, KeyEvent::Prefix::extended);
    case '=': case ',': return keypad_character(0, character, state);
    default: return std::nullopt;
  }
}

// The keys of the CSI and SS3 forms that end in a letter.
std::optional<KeyEvent> letter_key(char final, uint8_t state) {
  switch (final) {
    case 'A': return grey_key(pc::scan::up, state);
    case 'B': return grey_key(pc::scan::down, state);
    case 'C': return grey_key(pc::scan::right, state);
    case 'D': return grey_key(pc::scan::left, state);
    case 'E': return KeyEvent{scan_keypad_5, 0, state};
    case 'F': return grey_key(pc::scan::end, state);
    case 'H': return grey_key(pc::scan::home, state);
    case 'P': case 'Q': case 'R': case 'S': return KeyEvent{function_key_scan(final - 'P' + 1), 0, state};
    default: return std::nullopt;
  }
}

// The keys of the "CSI number ~" form.
std::optional<KeyEvent> tilde_key(int number, uint8_t state) {
  switch (number) {
    case 1: case 7: return grey_key(pc::scan::home, state);
    case 2: return grey_key(pc::scan::insert, state);
    case 3: return grey_key(pc::scan::del, state);
    case 4: case 8: return grey_key(pc::scan::end, state);
    case 5: return grey_key(pc::scan::page_up, state);
    case 6: return grey_key(pc::scan::page_down, state);
    case 11: case 12: case 13: case 14: case 15: return KeyEvent{function_key_scan(number - 10), 0, state};
    case 17: case 18: case 19: case 20: case 21: return KeyEvent{function_key_scan(number - 11), 0, state};
    case 23: case 24: return KeyEvent{function_key_scan(number - 12), 0, state};
    case kitty::keypad_begin: return KeyEvent{scan_keypad_5, 0, state};
    default: return std::nullopt;
  }
}

// The SS3 keys: cursor keys, F1..F4 and the keypad in application mode.
std::optional<KeyEvent> ss3_key(char final) {
  if (final >= 'p' && final <= 'y') return keypad_key(static_cast<char>('0' + final - 'p'), 0);
  switch (final) {
    case 'M': return keypad_key('\r', 0);
    case 'X': return keypad_key('=', 0);
    case 'j': return keypad_key('*', 0);
    case 'k': return keypad_key('+', 0);
    case 'l': return keypad_key(',', 0);
    case 'm': return keypad_key('-', 0);
    case 'n': return keypad_key('.', 0);
    case 'o': return keypad_key('/', 0);
    default: return letter_key(final, 0);
  }
}

// A control byte typed on its own (no ESC before it).
KeyEvent control_key(uint8_t byte) {
  switch (byte) {
    case 0x00: return KeyEvent{scan_of('2'), 0, pc::shift::ctrl};  // Ctrl+Space or Ctrl+@
    case 0x03: return ctrl_break_key();
    case 0x08: case delete_byte: return pc::key_for_character('\b');
    case 0x1C: return KeyEvent{scan_of('\\'), byte, pc::shift::ctrl};
    case 0x1D: return KeyEvent{scan_of(']'), byte, pc::shift::ctrl};
    case 0x1E: return KeyEvent{scan_of('6'), byte, pc::shift::ctrl};
    case 0x1F: return KeyEvent{scan_of('-'), byte, pc::shift::ctrl};
    default: return pc::key_for_character(byte);  // Tab, Enter, Ctrl with a letter
  }
}

// A key of the kitty protocol's "CSI code ; modifiers ; text u" form (and
// xterm's "CSI 27 ; modifiers ; code ~").
std::optional<KeyEvent> numbered_key(int code, int modifiers, std::optional<char32_t> text) {
  const uint8_t state = shift_state_for(modifiers);
  const bool alt = state & pc::shift::alt;
  const bool ctrl = state & pc::shift::ctrl;
  switch (code) {
    case 27: return KeyEvent{pc::scan::escape, static_cast<uint8_t>(alt ? 0 : 27), state};
    case 13: return KeyEvent{pc::scan::enter, static_cast<uint8_t>(alt ? 0 : ctrl ? '\n' : '\r'), state};
    case 9: return KeyEvent{pc::scan::tab, static_cast<uint8_t>(state & (shift_bits | pc::shift::ctrl | pc::shift::alt) ? 0 : '\t'), state};
    case 8: case 127: return KeyEvent{pc::scan::backspace, static_cast<uint8_t>(alt ? 0 : ctrl ? delete_byte : '\b'), state};
    default: break;
  }
  if (code >= kitty::keypad_first && code < kitty::keypad_first + 10)
    return keypad_key(static_cast<char>('0' + code - kitty::keypad_first), state);
  switch (code) {
    case kitty::keypad_decimal: return keypad_key('.', state);
    case kitty::keypad_divide: return keypad_key('/', state);
    case kitty::keypad_multiply: return keypad_key('*', state);
    case kitty::keypad_subtract: return keypad_key('-', state);
    case kitty::keypad_add: return keypad_key('+', state);
    case kitty::keypad_enter: return keypad_key('\r', state);
    case kitty::keypad_equal: return keypad_key('=', state);
    case kitty::keypad_separator: return keypad_key(',', state);
    case kitty::keypad_begin: return KeyEvent{scan_keypad_5, 0, state};
    case kitty::scroll_lock: case kitty::pause:
      // Ctrl with Scroll Lock or Pause is Break on a PC keyboard.
      if (only_ctrl(state)) return ctrl_break_key(state);
      return std::nullopt;
    default: break;
  }
  if (code >= kitty::keypad_left && code < kitty::keypad_begin) {
    constexpr uint8_t navigation[] = {pc::scan::left,      pc::scan::right, pc::scan::up,  pc::scan::down,
                                      pc::scan::page_up,   pc::scan::page_down, pc::scan::home,
                                      pc::scan::end,       pc::scan::insert, pc::scan::del};
    return KeyEvent{navigation[code - kitty::keypad_left], 0, state};
  }
  // Lock and modifier keys alone, media keys, F13 and up: nothing for the PC.
  if (code >= kitty::private_use_first && code <= kitty::private_use_last) return std::nullopt;
  if (code == 0) {
    if (!text) return std::nullopt;
    return character_key(*text, text, state);
  }
  if (code < 0x20) return std::nullopt;
  return character_key(static_cast<char32_t>(code), text, state);
}

// The parameters of a CSI sequence: an optional private marker, then
// fields separated by ';' with sub-fields separated by ':'.
struct CsiParameters {
  char marker = 0;
  std::vector<std::vector<int>> fields;

  // Sub-field `sub` of field `field`, or `absent` when it is missing.
  int at(size_t field, size_t sub, int absent) const {
    if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0) return absent;
    return fields[field][sub];
  }
};

CsiParameters parse_parameters(std::string_view text) {
  CsiParameters parameters;
  if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) {
    parameters.marker = text[0];
    text.remove_prefix(1);
  }
  parameters.fields.emplace_back(1, -1);
  for (const char c : text) {
    int& value = parameters.fields.back().back();
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0xFFFFFF) value = 0xFFFFFF;
    } else if (c == ':') {
      parameters.fields.back().push_back(-1);
    } else if (c == ';') {
      parameters.fields.emplace_back(1, -1);
    }
  }
  return parameters;
}

void emit(std::vector<TerminalInput>& out, std::optional<KeyEvent> key) {
  if (!key) return;
  TerminalInput input;
  input.key = *key;
  out.push_back(input);
}

// Alt held with a key typed after ESC: the BIOS gives no character.
std::optional<KeyEvent> with_alt(KeyEvent key) {
  if (key.scan_code == 0) return std::nullopt;
  key.shift_state |= pc::shift::alt;
  key.character = 0;
  return key;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<TerminalInput>& out) {
  held_.feed(bytes, [&](std::string_view text, bool at_end) { return decode(text, at_end, out); });
}

void KeyDecoder::flush(std::vector<TerminalInput>& out) {
  held_.finish([&](std::string_view text, bool at_end) { return decode(text, at_end, out); });
  skipping_ = Skipping::no;
}

size_t KeyDecoder::skip_garbage(std::string_view s) {
  size_t used = 0;
  while (used < s.size()) {
    const char c = s[used];
    if (skipping_ == Skipping::parameters && parameter_byte(c)) {
      ++used;
    } else if (intermediate_byte(c)) {
      skipping_ = Skipping::intermediates;
      ++used;
    } else {
      // The final byte ends the sequence; any other byte breaks it off and
      // starts the next token.
      skipping_ = Skipping::no;
      return final_byte(c) ? used + 1 : used;
    }
  }
  return used;
}

size_t KeyDecoder::skip_graphics_answer(std::string_view s, bool at_end, std::vector<TerminalInput>& out) {
  const size_t used = std::min(s.find(escape_byte), s.size());
  if (used > 0) {
    graphics_answer_.append(s.substr(0, std::min(used, graphics_answer_kept - graphics_answer_.size())));
    return used;
  }
  if (s.size() == 1) {
    if (!at_end) return 0;
    // The wait ran out on half a terminator: it goes with the answer.
    skipping_ = Skipping::no;
    return 1;
  }
  skipping_ = Skipping::no;
  if (s[1] != '\\') return 0;
  TerminalInput answer;
  answer.kind = TerminalInput::Kind::graphics_reply;
  const size_t message = graphics_answer_.find(';');
  answer.accepted = message != std::string::npos && graphics_answer_.substr(message + 1) == "OK";
  out.push_back(answer);
  return 2;
}

// Decodes the token at the front of `s`; returns the bytes it took, 0 when
// the token is cut off and more bytes may complete it (never at the end).
size_t KeyDecoder::decode(std::string_view s, bool at_end, std::vector<TerminalInput>& out) {
  if (skipping_ == Skipping::parameters || skipping_ == Skipping::intermediates) {
    if (const size_t used = skip_garbage(s); used > 0) return used;
  } else if (skipping_ == Skipping::graphics_answer) {
    // Of a graphics answer, only an ESC that may begin its terminator is held.
    if (const size_t used = skip_graphics_answer(s, at_end, out); used > 0 || skipping_ != Skipping::no) return used;
  }
  const auto byte = static_cast<uint8_t>(s[0]);
  if (byte < 0x20 && s[0] != escape_byte) {
    emit(out, control_key(byte));
    return 1;
  }
  if (s[0] == delete_byte) {
    emit(out, control_key(byte));
    return 1;
  }
  if (byte < 0x80 && s[0] != escape_byte) {
    emit(out, pc::key_for_character(byte));
    return 1;
  }
  if (byte >= 0x80) {
    // UTF-8: the lead byte gives the length; malformed bytes are dropped one by one.
    const size_t length = byte >= 0xC2 && byte < 0xE0 ? 2 : byte >= 0xE0 && byte < 0xF0 ? 3 : byte >= 0xF0 && byte < 0xF5 ? 4 : 0;
    if (length == 0) return 1;
    const size_t present = std::min(length, s.size());
    for (size_t i = 1; i < present; ++i)
      if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 1;
    if (present < length) return at_end ? present : 0;
    char32_t code_point = byte & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
    const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    const bool invalid = code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF);
    if (!overlong && !invalid) {
      if (const std::optional<uint8_t> cp437 = cp437_byte_for(code_point)) emit(out, KeyEvent{0, *cp437, 0});
    }
    return length;
  }

  // ESC: the Esc key, an Alt prefix, or the start of a CSI or SS3 sequence.
  if (s.size() == 1) {
    if (!at_end) return 0;
    emit(out, pc::key_for_character(27));
    return 1;
  }
  if (s[1] == escape_byte) {
    emit(out, pc::key_for_character(27));
    return 1;
  }
  if (s[1] == 'O') {
    if (s.size() < 3) {
      if (!at_end) return 0;
      emit(out, character_key('o', std::nullopt, pc::shift::alt | pc::shift::left_shift));
      return 2;
    }
    emit(out, ss3_key(s[2]));
    return 3;
  }
  if (s[1] == '_' && graphics_answers_ == GraphicsAnswers::expected) {
    // ESC _ G opens the kitty graphics answer (an APC string). It is
    // skipped as it comes, however long, so that its bytes go the same way
    // however the reads cut them. ESC _ with anything else is Alt+_.
    if (s.size() < 3 && !at_end) return 0;
    if (s.size() >= 3 && s[2] == 'G') {
      skipping_ = Skipping::graphics_answer;
      graphics_answer_.clear();
      return 3;
    }
  }
  if (s[1] != '[') {
    std::vector<TerminalInput> typed;
    const size_t used = decode(s.substr(1), at_end, typed);
    if (used == 0) return 0;
    for (const TerminalInput& input : typed)
      if (input.kind == TerminalInput::Kind::key) emit(out, with_alt(input.key));
    return 1 + used;
  }

  // CSI. The Linux console's F1..F5 are ESC [ [ A .. ESC [ [ E.
  if (s.size() >= 3 && s[2] == '[') {
    if (s.size() < 4) return at_end ? 3 : 0;
    if (s[3] >= 'A' && s[3] <= 'E') emit(out, KeyEvent{function_key_scan(s[3] - 'A' + 1), 0, 0});
    return 4;
  }
  size_t end = 2;
  while (end < s.size() && parameter_byte(s[end])) ++end;
  const size_t parameters_end = end;
  while (end < s.size() && intermediate_byte(s[end])) ++end;
  const bool garbage = end >= longest_sequence;
  if (end == s.size()) {
    if (!at_end && !garbage) return 0;
    if (s.size() == 2) emit(out, character_key('[', std::nullopt, pc::shift::alt));
    // Too long to hold: the rest of it is skipped as it comes.
    if (!at_end) skipping_ = end == parameters_end ? Skipping::parameters : Skipping::intermediates;
    return s.size();
  }
  const char final = s[end];
  if (!final_byte(final)) return end;  // broken off: the odd byte starts the next token
  const size_t used = end + 1;
  if (garbage) return used;
  if (end != parameters_end) return used;  // intermediate bytes: nothing the keyboard sends
  const CsiParameters p = parse_parameters(s.substr(2, parameters_end - 2));

  if (p.marker == '?') {
    TerminalInput reply;
    if (final == 'u') {
      reply.kind = TerminalInput::Kind::keyboard_flags;
      reply.flags = p.at(0, 0, 0);
      out.push_back(reply);
    } else if (final == 'c') {
      reply.kind = TerminalInput::Kind::device_attributes;
      for (size_t field = 1; field < p.fields.size(); ++field) reply.sixel |= p.at(field, 0, -1) == 4;
      out.push_back(reply);
    }
    return used;
  }
  if (p.marker != 0) return used;
  if (final == 't' && p.at(0, 0, -1) == 6) {  // CSI 6 ; height ; width t
    TerminalInput reply;
    reply.kind = TerminalInput::Kind::cell_size;
    reply.height = p.at(1, 0, 0);
    reply.width = p.at(2, 0, 0);
    out.push_back(reply);
    return used;
  }

  const int modifiers = p.at(1, 0, 1);
  if (p.at(1, 1, 1) == kitty::release_event) return used;  // releases are made after each press
  const uint8_t state = shift_state_for(modifiers);
  switch (final) {
    case 'u': {
      const int code = p.at(0, 0, -1);
      std::optional<char32_t> text;
      if (const int first = p.at(2, 0, -1); first > 0) text = static_cast<char32_t>(first);
      if (code >= 0) emit(out, numbered_key(code, modifiers, text));
      break;
    }
    case '~':
      if (p.at(0, 0, -1) == 27 && p.fields.size() >= 3)
        emit(out, numbered_key(p.at(2, 0, 0), modifiers, std::nullopt));
      else
        emit(out, tilde_key(p.at(0, 0, -1), state));
      break;
    case 'R':
      if (cursor_reports_ == CursorReports::expected) {
        TerminalInput reply;
        reply.kind = TerminalInput::Kind::cursor_position;
        reply.row = p.at(0, 0, 1);
        reply.column = p.at(1, 0, 1);
        out.push_back(reply);
      } else {
        emit(out, letter_key(final, state));
      }
      break;
    case 'Z': emit(out, KeyEvent{pc::scan::tab, 0, static_cast<uint8_t>(state | pc::shift::left_shift)}); break;
    default: emit(out, letter_key(final, state)); break;
  }
  return used;
}

}  // namespace host
