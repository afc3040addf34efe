// The pieces of escape sequences that every painter writes: decimal
// parameters and the cursor position.
#pragma once

#include <charconv>
#include <concepts>
#include <string>

namespace host {

// Appends `value` in decimal, as a sequence's parameter.
template <std::integral Integer>
void append_number(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Appends the cursor position sequence (CUP) for the 0-based `row` and `column`.
inline void append_cursor_position(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

}  // namespace host
