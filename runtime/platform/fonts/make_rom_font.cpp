// Build-time tool: writes one of the PC's ROM fonts (256 glyphs of 8 pixels
// by `height` rows, in code page 437 order) as a C++ array, read from a
// Debian console font (PSF 1 or 2, gzip-compressed).
//
//   make_rom_font OUTPUT.cpp NAME HEIGHT BASE.psf.gz [FILL.psf.gz HEX,HEX,...]
//
// The base font supplies every glyph in its own order. When it carries a
// Unicode table, each position must show the code page 437 character of
// that position, so a font in another order is refused rather than drawn
// wrong. The optional fill font, which must carry a Unicode table, replaces
// the listed positions with its glyphs of their code page 437 characters:
// that mends a base font of a neighbouring code page that differs from 437
// in a few places. The fonts are licensed apart from this suite, which is
// why their glyphs are read at build time and never kept in the tree.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/host/cp437.h"

namespace {

struct ConsoleFont {
  int height = 0;
  std::vector<std::vector<uint8_t>> glyphs;  // `height` rows each, bit 7 leftmost
  std::map<char32_t, int> glyph_of;          // Unicode table, when the font has one
};

std::vector<uint8_t> read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  gzclose(file);
  if (got < 0) throw std::runtime_error("cannot read " + path);
  return bytes;
}

uint32_t read_le32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

// Decodes one UTF-8 sequence of a PSF 2 Unicode table.
char32_t read_utf8(const std::vector<uint8_t>& b, size_t& at) {
  const uint8_t lead = b.at(at++);
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t c = more == 0 ? lead : lead & (0x3F >> more);
  while (more-- > 0) c = c << 6 | (b.at(at++) & 0x3F);
  return c;
}

ConsoleFont parse_font(const std::string& path) {
  const std::vector<uint8_t> b = read_gzip(path);
  ConsoleFont font;
  size_t count, glyph_bytes, at;
  bool has_table;
  bool psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {  // PSF 1: 8 pixels wide
    count = (b[2] & 1) ? 512 : 256;
    has_table = (b[2] & 6) != 0;
    font.height = b[3];
    glyph_bytes = b[3];
    at = 4;
  } else if (b.size() >= 32 && read_le32(b, 0) == 0x864AB572) {  // PSF 2
    psf2 = true;
    const uint32_t header = read_le32(b, 8), flags = read_le32(b, 12);
    count = read_le32(b, 16);
    glyph_bytes = read_le32(b, 20);
    font.height = static_cast<int>(read_le32(b, 24));
    if (read_le32(b, 28) != 8) throw std::runtime_error(path + ": not 8 pixels wide");
    has_table = flags & 1;
    at = header;
  } else {
    throw std::runtime_error(path + ": not a PSF font");
  }
  for (size_t g = 0; g < count; ++g) {
    if (at + glyph_bytes > b.size()) throw std::runtime_error(path + ": truncated");
    font.glyphs.emplace_back(b.begin() + at, b.begin() + at + glyph_bytes);
    at += glyph_bytes;
  }
  // The Unicode table: for each glyph, its characters, then sequences
  // (which we pass over), then a terminator.
  for (size_t g = 0; has_table && g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (psf2) {
        const uint8_t lead = b.at(at);
        if (lead == 0xFF) { ++at; break; }
        if (lead == 0xFE) { ++at; in_sequence = true; continue; }
        const char32_t c = read_utf8(b, at);
        if (!in_sequence) font.glyph_of.emplace(c, static_cast<int>(g));
      } else {
        const uint16_t c = static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) font.glyph_of.emplace(c, static_cast<int>(g));
      }
    }
  }
  return font;
}

std::vector<int> parse_positions(const std::string& list) {
  std::vector<int> positions;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) positions.push_back(std::stoi(item, nullptr, 16));
  return positions;
}

int run(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: make_rom_font OUTPUT.cpp NAME HEIGHT BASE.psf.gz [FILL.psf.gz HEX,...]\n");
    return 2;
  }
  const std::string output = argv[1], name = argv[2];
  const int height = std::stoi(argv[3]);
  const ConsoleFont base = parse_font(argv[4]);
  if (base.height != height || base.glyphs.size() < 256) throw std::runtime_error(std::string(argv[4]) + ": wrong size");
  std::vector<std::vector<uint8_t>> glyphs(base.glyphs.begin(), base.glyphs.begin() + 256);
  std::vector<bool> filled(256, false);
  if (argc == 7) {
    const ConsoleFont fill = parse_font(argv[5]);
    if (fill.height != height) throw std::runtime_error(std::string(argv[5]) + ": wrong height");
    for (const int position : parse_positions(argv[6])) {
      const auto found = fill.glyph_of.find(host::cp437_glyphs.at(position));
      if (found == fill.glyph_of.end()) throw std::runtime_error(std::string(argv[5]) + ": lacks a glyph");
      glyphs[position] = fill.glyphs[found->second];
      filled[position] = true;
    }
  }
  // Position 0 is a blank whatever the table calls it.
  for (int position = 1; position < 256 && !base.glyph_of.empty(); ++position) {
    const auto found = base.glyph_of.find(host::cp437_glyphs[position]);
    if (filled[position] || (found != base.glyph_of.end() && found->second == position)) continue;
    char message[64];
    std::snprintf(message, sizeof message, ": position %02X is not code page 437", position);
    throw std::runtime_error(argv[4] + std::string(message));
  }
  std::ofstream out(output);
  out << "// Generated by make_rom_font from " << argv[4] << (argc == 7 ? std::string(" and ") + argv[5] : "")
      << "; do not edit.\n#include \"runtime/platform/rom_font.h\"\n\nnamespace pc {\n\nconst RomFont<" << height
      << "> " << name << " = {{\n";
  for (int position = 0; position < 256; ++position) {
    out << "    {";
    for (int row = 0; row < height; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X%s", glyphs[position][row], row + 1 < height ? ", " : "");
      out << hex;
    }
    out << "},\n";
  }
  out << "}};\n\n}  // namespace pc\n";
  out.close();  // the last bytes go out here, and a full disk shows here
  if (!out) throw std::runtime_error("cannot write " + output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_rom_font: %s\n", e.what());
    return 1;
  }
}
