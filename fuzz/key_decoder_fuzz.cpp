// Fuzz target: the terminal key decoder gives the same keys however the
// bytes are cut into reads. The input is a byte of options (bit 0: cursor
// position reports are expected; bits 1-4: how many cuts; bit 5: the
// graphics answer is expected), the lengths of the reads
// between the cuts, then the terminal's bytes. The bytes are decoded three
// ways (one read, the reads the input chose, one byte per read), each
// ending with the flush that a quiet terminal causes, and the three lists of
// keys and replies must be equal. Text of printable ASCII alone must come out
// as one key per byte, with that byte as its character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/host/terminal/key_decoder.h"

namespace {

using host::KeyDecoder;
using host::TerminalInput;

std::vector<TerminalInput> decode(const std::vector<std::string_view>& reads, KeyDecoder::CursorReports reports,
                                  KeyDecoder::GraphicsAnswers graphics) {
  KeyDecoder decoder;
  decoder.set_cursor_reports(reports);
  decoder.set_graphics_answers(graphics);
  std::vector<TerminalInput> out;
  for (const std::string_view read : reads) decoder.feed(read, out);
  decoder.flush(out);
  fuzz::check(!decoder.holding(), "nothing is held after the flush");
  return out;
}

bool same(const TerminalInput& a, const TerminalInput& b) {
  return a.kind == b.kind && a.key.scan_code == b.key.scan_code && a.key.character == b.key.character &&
         a.key.shift_state == b.key.shift_state && a.key.prefix == b.key.prefix && a.row == b.row &&
         a.column == b.column && a.flags == b.flags;
}

std::string describe(const std::vector<TerminalInput>& inputs) {
  std::string text;
  for (const TerminalInput& input : inputs) {
    if (input.kind == TerminalInput::Kind::key)
      text += "key(" + std::to_string(input.key.scan_code) + "," + std::to_string(input.key.character) + "," +
              std::to_string(input.key.shift_state) +
              (input.key.prefix == pc::KeyEvent::Prefix::extended ? ",E0" : "") + ") ";
    else
      text += "reply(" + std::to_string(static_cast<int>(input.kind)) + "," + std::to_string(input.row) + "," +
              std::to_string(input.column) + "," + std::to_string(input.flags) + ") ";
  }
  return text;
}

void check_same(const std::vector<TerminalInput>& whole, const std::vector<TerminalInput>& split, std::string_view how,
                std::string_view bytes) {
  bool equal = whole.size() == split.size();
  for (size_t i = 0; equal && i < whole.size(); ++i) equal = same(whole[i], split[i]);
  fuzz::check(equal, how, [&] {
    return "bytes [" + fuzz::printable(bytes) + "]\n one read:   " + describe(whole) +
           "\n split:      " + describe(split);
  });
}

bool printable_ascii(std::string_view bytes) {
  for (const char c : bytes)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const auto options = static_cast<uint8_t>(input[0]);
  input.remove_prefix(1);
  const auto reports = options & 1 ? KeyDecoder::CursorReports::expected : KeyDecoder::CursorReports::not_expected;
  const size_t cuts = std::min<size_t>(options >> 1 & 15, input.size());
  const auto graphics = options & 32 ? KeyDecoder::GraphicsAnswers::expected : KeyDecoder::GraphicsAnswers::not_expected;
  const std::string_view lengths = input.substr(0, cuts);
  const std::string_view bytes = input.substr(cuts);

  std::vector<std::string_view> chosen;
  size_t at = 0;
  for (const char length : lengths) {
    const size_t taken = std::min<size_t>(static_cast<uint8_t>(length), bytes.size() - at);
    chosen.push_back(bytes.substr(at, taken));
    at += taken;
  }
  chosen.push_back(bytes.substr(at));
  std::vector<std::string_view> single_bytes;
  for (size_t i = 0; i < bytes.size(); ++i) single_bytes.push_back(bytes.substr(i, 1));

  const std::vector<TerminalInput> whole = decode({bytes}, reports, graphics);
  check_same(whole, decode(chosen, reports, graphics), "the chosen reads give the keys of one read", bytes);
  check_same(whole, decode(single_bytes, reports, graphics), "one byte per read gives the keys of one read", bytes);

  if (printable_ascii(bytes)) {
    bool typed = whole.size() == bytes.size();
    for (size_t i = 0; typed && i < bytes.size(); ++i)
      typed = whole[i].kind == TerminalInput::Kind::key && whole[i].key.character == static_cast<uint8_t>(bytes[i]);
    fuzz::check(typed, "printable text is typed as it stands",
                [&] { return "bytes [" + fuzz::printable(bytes) + "]: " + describe(whole); });
  }
  return 0;
}
