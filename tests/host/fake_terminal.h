// A small terminal emulator for the front-end tests: it interprets the
// sequences the terminal front end sends (cursor moves, SGR in 24-bit, 256
// and 16 colours with bold, reverse and blink, erasing in the line and the
// display, scroll regions, line feeds, cursor visibility and shape, kitty
// keyboard stack), prints UTF-8 glyphs with autowrap, and counts what it printed, so
// a test can say what a person would see and how much was drawn, without
// depending on the exact bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host/cp437.h"
#include "runtime/host/terminal/colours.h"

namespace test_support {

struct FakeCell {
  char32_t glyph = U' ';
  std::optional<host::Rgb> foreground;  // none: the terminal's default
  std::optional<host::Rgb> background;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

class FakeTerminal {
 public:
  FakeTerminal(int rows, int columns) : rows_(rows), columns_(columns), cells_(rows * columns), bottom_(rows - 1) {}

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const FakeCell& cell(int row, int column) const { return cells_[row * columns_ + column]; }
  // Row `row` as UTF-8 without trailing blanks.
  std::string row_text(int row) const {
    int length = columns_;
    while (length > 0 && cell(row, length - 1).glyph == U' ') --length;
    std::string text;
    for (int column = 0; column < length; ++column) host::append_utf8(text, cell(row, column).glyph);
    return text;
  }
  // Puts `text` at the start of `row` in default colours (what a shell left).
  void put_text(int row, std::string_view text) {
    for (size_t i = 0; i < text.size() && static_cast<int>(i) < columns_; ++i)
      at(row, static_cast<int>(i)).glyph = static_cast<unsigned char>(text[i]);
  }
  void set_cursor(int row, int column) {
    cursor_row = row;
    cursor_column = column;
  }

  // Interprets `bytes` (which may end in the middle of a sequence).
  void feed(std::string_view bytes) {
    pending_.append(bytes);
    size_t position = 0;
    while (position < pending_.size()) {
      const size_t used = step(std::string_view(pending_).substr(position));
      if (used == 0) break;
      position += used;
    }
    pending_.erase(0, position);
  }

  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = true;
  int cursor_style = 0;            // the last DECSCUSR parameter
  int glyphs_printed = 0;          // glyphs drawn since the last reset_counts()
  int stray_controls = 0;          // control bytes other than ESC, CR, LF
  std::vector<std::string> scrollback;
  std::vector<int> keyboard_stack; // kitty flags pushed and not popped
  int cursor_queries = 0;
  int attribute_queries = 0;
  int keyboard_queries = 0;
  int kitty_strings = 0;  // APC strings: the graphics query and kitty images
  int sixel_strings = 0;
  int unknown_renditions = 0;     // SGR parameters the fake does not know

  void reset_counts() { glyphs_printed = 0; }

 private:
  FakeCell& at(int row, int column) { return cells_[row * columns_ + column]; }

  void line_feed() {
    wrap_pending_ = false;
    if (cursor_row == bottom_) {
      if (top_ == 0) scrollback.push_back(row_text(0));
      for (int row = top_; row < bottom_; ++row)
        for (int column = 0; column < columns_; ++column) at(row, column) = cell(row + 1, column);
      for (int column = 0; column < columns_; ++column) at(bottom_, column) = FakeCell{};
    } else if (cursor_row < rows_ - 1) {
      ++cursor_row;
    }
  }

  void print(char32_t glyph) {
    if (wrap_pending_) {
      cursor_column = 0;
      line_feed();
    }
    FakeCell& cell = at(cursor_row, cursor_column);
    cell = FakeCell{glyph, foreground_, background_, blink_, bold_, reverse_};
    ++glyphs_printed;
    if (cursor_column == columns_ - 1)
      wrap_pending_ = true;
    else
      ++cursor_column;
  }

  static std::vector<int> numbers(std::string_view text) {
    std::vector<int> values(1, -1);
    for (const char c : text) {
      if (c >= '0' && c <= '9')
        values.back() = (values.back() < 0 ? 0 : values.back() * 10) + (c - '0');
      else if (c == ';')
        values.push_back(-1);
    }
    return values;
  }

  // The colours of the 256-colour palette (xterm's), the first 16 as the PC's.
  static host::Rgb palette_colour(int index) {
    static constexpr uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
      const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
      return {grey, grey, grey};
    }
    if (index >= 16) return {levels[(index - 16) / 36], levels[(index - 16) / 6 % 6], levels[(index - 16) % 6]};
    if (index == 3) return {0xAA, 0x55, 0x00};
    const uint8_t bright = index & 8 ? 0x55 : 0;
    return {static_cast<uint8_t>((index & 1 ? 0xAA : 0) + bright), static_cast<uint8_t>((index & 2 ? 0xAA : 0) + bright),
            static_cast<uint8_t>((index & 4 ? 0xAA : 0) + bright)};
  }

  void select_graphic_rendition(const std::vector<int>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int value = values[i] < 0 ? 0 : values[i];
      if (value == 0) {
        foreground_.reset();
        background_.reset();
        blink_ = bold_ = reverse_ = false;
      } else if (value == 1 || value == 22) {
        bold_ = value == 1;
      } else if (value == 5 || value == 25) {
        blink_ = value == 5;
      } else if (value == 7 || value == 27) {
        reverse_ = value == 7;
      } else if ((value == 38 || value == 48) && i + 4 < values.size() && values[i + 1] == 2) {
        const host::Rgb colour{static_cast<uint8_t>(values[i + 2]), static_cast<uint8_t>(values[i + 3]),
                               static_cast<uint8_t>(values[i + 4])};
        (value == 38 ? foreground_ : background_) = colour;
        i += 4;
      } else if ((value == 38 || value == 48) && i + 2 < values.size() && values[i + 1] == 5) {
        (value == 38 ? foreground_ : background_) = palette_colour(values[i + 2]);
        i += 2;
      } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
        foreground_ = palette_colour(value % 10 + (value >= 90 ? 8 : 0));
      } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) {
        background_ = palette_colour(value % 10 + (value >= 100 ? 8 : 0));
      } else {
        ++unknown_renditions;
      }
    }
  }

  // Erases columns from..to-1 of `row` with the current background (as xterm does).
  void erase(int row, int from, int to) {
    for (int column = from; column < to; ++column) at(row, column) = FakeCell{U' ', std::nullopt, background_};
  }

  void control_sequence(char marker, std::string_view parameters, std::string_view intermediates, char final) {
    const std::vector<int> values = numbers(parameters);
    const auto value = [&values](size_t i, int absent) { return i < values.size() && values[i] >= 0 ? values[i] : absent; };
    if (marker == '?' && (final == 'h' || final == 'l') && value(0, 0) == 25) cursor_visible = final == 'h';
    if (marker == '>' && final == 'u') keyboard_stack.push_back(value(0, 0));
    if (marker == '<' && final == 'u' && !keyboard_stack.empty()) keyboard_stack.pop_back();
    if (marker == '?' && final == 'u') ++keyboard_queries;
    if (marker != 0) return;
    if (intermediates == " " && final == 'q') cursor_style = value(0, 0);
    if (!intermediates.empty()) return;
    switch (final) {
      case 'H':
        wrap_pending_ = false;
        cursor_row = std::min(value(0, 1), rows_) - 1;
        cursor_column = std::min(value(1, 1), columns_) - 1;
        break;
      case 'm': select_graphic_rendition(values); break;
      case 'r':
        top_ = value(0, 1) - 1;
        bottom_ = value(1, rows_) - 1;
        cursor_row = cursor_column = 0;
        wrap_pending_ = false;
        break;
      case 'n': if (value(0, 0) == 6) ++cursor_queries; break;
      case 'K':
        if (value(0, 0) == 0) erase(cursor_row, cursor_column, columns_);
        if (value(0, 0) == 2) erase(cursor_row, 0, columns_);
        break;
      case 'J':
        erase(cursor_row, cursor_column, columns_);
        for (int row = cursor_row + 1; row < rows_; ++row) erase(row, 0, columns_);
        break;
      case 'c': ++attribute_queries; break;
      default: break;
    }
  }

  // Interprets the token at the front of `s`; 0 when it is incomplete.
  size_t step(std::string_view s) {
    const auto byte = static_cast<uint8_t>(s[0]);
    if (byte == 0x1B) {
      if (s.size() < 2) return 0;
      if (s[1] == '7') {
        saved_ = {cursor_row, cursor_column};
        return 2;
      }
      if (s[1] == '8') {
        cursor_row = saved_.first;
        cursor_column = saved_.second;
        return 2;
      }
      if (s[1] == '_' || s[1] == 'P') {
        // APC (kitty graphics) and DCS (sixel) strings draw no text.
        const size_t end = s.find("\x1b\\", 2);
        if (end == std::string_view::npos) return 0;
        ++(s[1] == '_' ? kitty_strings : sixel_strings);
        return end + 2;
      }
      if (s[1] != '[') return 2;
      size_t end = 2;
      char marker = 0;
      if (end < s.size() && (s[end] == '?' || s[end] == '>' || s[end] == '<' || s[end] == '=')) marker = s[end++];
      const size_t parameters_start = end;
      while (end < s.size() && s[end] >= 0x30 && s[end] <= 0x3F) ++end;
      const size_t intermediates_start = end;
      while (end < s.size() && s[end] >= 0x20 && s[end] <= 0x2F) ++end;
      if (end == s.size()) return 0;
      control_sequence(marker, s.substr(parameters_start, intermediates_start - parameters_start),
                       s.substr(intermediates_start, end - intermediates_start), s[end]);
      return end + 1;
    }
    if (byte == '\n') {
      line_feed();
      return 1;
    }
    if (byte == '\r') {
      cursor_column = 0;
      wrap_pending_ = false;
      return 1;
    }
    if (byte < 0x20 || byte == 0x7F) {
      ++stray_controls;
      return 1;
    }
    const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (s.size() < length) return 0;
    char32_t glyph = length == 1 ? byte : byte & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) glyph = (glyph << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
    print(glyph);
    return length;
  }

  int rows_;
  int columns_;
  std::vector<FakeCell> cells_;
  int top_ = 0;
  int bottom_;
  bool wrap_pending_ = false;
  std::optional<host::Rgb> foreground_;
  std::optional<host::Rgb> background_;
  bool blink_ = false;
  bool bold_ = false;
  bool reverse_ = false;
  std::pair<int, int> saved_{0, 0};
  std::string pending_;
};

}  // namespace test_support
