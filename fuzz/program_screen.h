// What the program targets need to watch a program on the virtual machine:
// a display that keeps every row that scrolls off the top, so the whole
// text the program wrote can be read at the end, and that checks at every
// update that the cursor stands on the screen; and the typed keys of an
// input, decoded from its bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/platform/keymap.h"
#include "runtime/platform/video.h"
#include "runtime/virtual/virtual_machine.h"

namespace fuzz {

// Records the text screen: the rows that left by scrolling, in order.
class TranscriptDisplay : public pc::Display {
 public:
  void mode_changed(const pc::Video&) override { ++mode_changes_; }
  void before_scroll(const pc::Video& video, int top, int bottom) override {
    check(top == 0 && bottom == pc::text_rows - 1, "a scroll moves the whole screen");
    rows_.push_back(row_of(video, 0));
  }
  void present(const pc::Video& video, Urgency) override {
    check(video.cursor_row() >= 0 && video.cursor_row() < pc::text_rows && video.cursor_column() >= 0 &&
              video.cursor_column() < pc::text_columns,
          "the cursor stands on the screen");
  }

  // Every row written: those that scrolled off, then the screen, with
  // trailing blanks and blank rows at the end cut.
  std::vector<std::string> transcript(const pc::Video& video) const {
    std::vector<std::string> rows = rows_;
    for (int row = 0; row < pc::text_rows; ++row) rows.push_back(row_of(video, row));
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  int mode_changes() const { return mode_changes_; }

 private:
  static std::string row_of(const pc::Video& video, int row) {
    std::string text(pc::text_columns, ' ');
    for (int column = 0; column < pc::text_columns; ++column)
      text[static_cast<size_t>(column)] = static_cast<char>(video.cell(row, column).character);
    return text;
  }

  std::vector<std::string> rows_;
  int mode_changes_ = 0;
};

// The keys of an input: each byte types its character on the US layout,
// except 0xFF, which takes the next three bytes as a raw key press (scan
// code, character code, shift state; bit 7 of the shift byte asks for the
// grey keys' E0 prefix).
inline std::vector<pc::KeyEvent> keys_of(std::string_view bytes) {
  constexpr unsigned char raw_key = 0xFF;
  std::vector<pc::KeyEvent> keys;
  for (size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte != raw_key) {
      keys.push_back(pc::key_for_character(byte));
      continue;
    }
    if (at + 3 >= bytes.size()) break;
    pc::KeyEvent key;
    key.scan_code = static_cast<uint8_t>(bytes[at + 1]);
    key.character = static_cast<uint8_t>(bytes[at + 2]);
    key.shift_state = static_cast<uint8_t>(bytes[at + 3] & 0x7F);
    key.prefix = bytes[at + 3] & 0x80 ? pc::KeyEvent::Prefix::extended : pc::KeyEvent::Prefix::none;
    keys.push_back(key);
    at += 3;
  }
  return keys;
}

// Ctrl+Break after every scripted key: a lone release first, so that no
// key before it can make the keyboard hook pass it on unseen.
inline void break_after_keys(virt::VirtualMachine& vm) {
  vm.at_next_wait([](virt::VirtualMachine& machine) {
    machine.keyboard().deliver(pc::release_of(pc::key_for_character(27)));
    machine.strike(pc::KeyEvent{pc::scan::scroll_lock, 0, pc::shift::ctrl});
  });
}

}  // namespace fuzz
