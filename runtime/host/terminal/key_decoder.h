// Bytes from a terminal turned into PC key events. Terminals speak several
// dialects at once: plain UTF-8 text, C0 control bytes, ESC as an Alt
// prefix, the xterm sequences with a modifier parameter (CSI 1;5A for
// Ctrl+Up), SS3 keys, the Linux console's F1..F5, and the kitty keyboard
// protocol's CSI u reports with their sub-fields (key:alternates ;
// modifiers:event ; text). The decoder reads all of them, so it needs no
// knowledge of which terminal it talks to, and it also recognises the
// answers to the queries the front end makes at open (cursor position,
// kitty flags, device attributes, the cell size in pixels, and the kitty
// graphics protocol's answer, which comes as an APC string).
//
// It is a pure function of the bytes, whatever reads they come in: no
// clock, no file descriptors. The one timing question, whether a lone ESC
// is the Esc key or the start of a sequence, is left to the caller:
// holding() says bytes are held back, and flush() resolves them when no
// more came in time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host/held_bytes.h"
#include "runtime/platform/keyboard.h"

namespace host {

// One thing the terminal said: a key press, or an answer to a query.
struct TerminalInput {
  enum class Kind : uint8_t { key, cursor_position, keyboard_flags, device_attributes, cell_size, graphics_reply };
  Kind kind = Kind::key;
  pc::KeyEvent key{};  // Kind::key: the press (its release is the caller's)
  int row = 0;         // Kind::cursor_position: 1-based, as reported
  int column = 0;
  int flags = 0;       // Kind::keyboard_flags: the kitty enhancement flags
  bool sixel = false;  // Kind::device_attributes: the terminal draws sixel images (attribute 4)
  int width = 0;       // Kind::cell_size: a character cell in pixels
  int height = 0;
  bool accepted = false;  // Kind::graphics_reply: the answer's message is OK
};

class KeyDecoder {
 public:
  // Whether "CSI row ; column R" answers a cursor position query (while the
  // front end waits for one at open) or is F3 with modifiers (afterwards).
  enum class CursorReports : uint8_t { expected, not_expected };
  void set_cursor_reports(CursorReports reports) { cursor_reports_ = reports; }
  // Whether "ESC _ G" opens the kitty graphics answer, an APC string that is
  // skipped through its ESC \ (while the front end waits for the answer to
  // its query at open), or is Alt+_ and then G (afterwards: images are sent
  // asking for no answer). ESC _ before anything else is always Alt+_.
  enum class GraphicsAnswers : uint8_t { expected, not_expected };
  void set_graphics_answers(GraphicsAnswers answers) { graphics_answers_ = answers; }

  // Decodes `bytes` after any held back; complete inputs are appended to
  // `out`, an incomplete tail (a lone ESC, part of a sequence or of a UTF-8
  // character) is held back. Unknown sequences are consumed silently.
  void feed(std::string_view bytes, std::vector<TerminalInput>& out);
  // Whether bytes are held back waiting for the rest, or the rest of an
  // over-long sequence or of a graphics answer is being skipped.
  bool holding() const { return !held_.empty() || skipping_ != Skipping::no; }
  // No more bytes came in time: a held lone ESC is the Esc key, ESC and one
  // byte is Alt with that key, anything else held is dropped, and a
  // sequence or string being skipped is over.
  void flush(std::vector<TerminalInput>& out);

 private:
  // What is being skipped as its bytes come, so that none of it is held:
  // an over-long control sequence among its parameter bytes or its
  // intermediate bytes (no parameter byte may come), or a graphics answer.
  enum class Skipping : uint8_t { no, parameters, intermediates, graphics_answer };

  size_t decode(std::string_view bytes, bool at_end, std::vector<TerminalInput>& out);
  // Skips the bytes of an over-long sequence through its final byte;
  // returns the bytes it took.
  size_t skip_garbage(std::string_view bytes);
  // Skips the bytes of a graphics answer through its terminator, ESC \,
  // and then reports the answer; any other ESC ends it unanswered and
  // starts the next token. Returns the bytes it took, 0 for an ESC that
  // the next read may make a terminator.
  size_t skip_graphics_answer(std::string_view bytes, bool at_end, std::vector<TerminalInput>& out);

  HeldBytes held_;
  CursorReports cursor_reports_ = CursorReports::not_expected;
  GraphicsAnswers graphics_answers_ = GraphicsAnswers::not_expected;
  Skipping skipping_ = Skipping::no;
  // The start of the graphics answer being skipped, enough to read its
  // message (kitty answers "i=31;OK", or the error instead of OK).
  std::string graphics_answer_;
};

}  // namespace host
