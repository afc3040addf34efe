// The bytes of a non-terminal stdin as keystrokes. A line feed, a carriage
// return, or the two together (CR LF) are one Enter, so text files of any
// line-end convention type the same lines; ESC is Esc, BS and DEL are
// Backspace, and every other byte is the key that types it on a US
// keyboard. UTF-8 characters become the code page 437 byte of their glyph
// (as typed on the keypad with Alt), so text that the stream front end
// writes out can be fed back in; a byte that is not UTF-8 is itself.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "runtime/host/held_bytes.h"
#include "runtime/platform/keyboard.h"

namespace host {

class StreamKeys {
 public:
  // Decodes `bytes` after any held back; the keys are appended to `out`.
  // An incomplete UTF-8 character at the end is held back.
  void feed(std::string_view bytes, std::deque<pc::KeyEvent>& out);
  // The end of the stream: held bytes are keys of their own.
  void finish(std::deque<pc::KeyEvent>& out);

 private:
  size_t decode(std::string_view bytes, bool at_end, std::deque<pc::KeyEvent>& out);

  HeldBytes held_;
  bool after_carriage_return_ = false;
};

}  // namespace host
