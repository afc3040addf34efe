// Prompted numeric input: a prompt, one line typed and edited at the
// keyboard with its echo on the console, and the number at the start of that
// line. Nothing typed is ever refused; text that is not a number reads as 0.
// The key wait is the only place a program stops for the keyboard, and it
// acts on the break request (Ctrl+Break ends the program).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/numbers.h"

namespace rt {

// The line typed by the user: up to 255 character codes and a terminating
// zero, with the index of the next character to convert. One per process,
// reused by every input.
struct LineBuffer {
  // The most characters a line holds.
  static constexpr int capacity = 255;
  std::array<uint8_t, capacity + 1> bytes{};
  int length = 0;
  int position = 0;

  // The typed characters (without the terminating zero).
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(length)}; }
};

// The line buffer.
LineBuffer& line_buffer();

// Whether "? " follows the prompt.
enum class QuestionMark : uint8_t { shown, suppressed };
// Whether Enter ends the console line (the next output starts in column 1
// below the typed text) or leaves the cursor behind the echo.
enum class LineEnd : uint8_t { after_enter, suppressed };

// Writes `prompt` (empty: none) and the question mark at the cursor, without
// the fit rule; reads a line; ends the console line; returns the number at
// the start of the line. Waits for keys; Ctrl+Break ends the program.
float80 input_number(std::string_view prompt, QuestionMark question_mark, LineEnd line_end);

// The line editor: fills the line buffer from the keyboard until Enter, with
// the echo at the cursor (Backspace and Left erase one character, Esc all of
// them); read position 0. Waits for keys; Ctrl+Break ends the program.
void read_line();

}  // namespace rt
