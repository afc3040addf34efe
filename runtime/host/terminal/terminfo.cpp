// A compiled entry (term(5)) starts with six little-endian 16-bit numbers:
// the magic (0432 octal; 01036 where the numbers are 32 bits wide), the
// sizes of the names, the booleans, the numbers and the strings. The names
// and booleans come first, then a pad byte if that ends on an odd offset,
// then the numbers, `colors` being number 13. Negative numbers are absent
// (-1) or cancelled (-2).
#include "runtime/host/terminal/terminfo.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace host {

namespace {

constexpr int legacy_magic = 0432;
constexpr int wide_numbers_magic = 01036;
constexpr int colours_index = 13;
// No compiled entry is near this; a larger file is not an entry.
constexpr std::streamsize entry_limit = 64 * 1024;

int read_le(std::string_view bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  if (width == 2) return static_cast<int16_t>(value);
  return static_cast<int32_t>(value);
}

std::optional<std::string> read_entry(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<size_t>(entry_limit));
  file.read(bytes.data(), entry_limit);
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

std::vector<std::string> search_folders(const EnvironmentLookup& environment) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (const auto terminfo = environment("TERMINFO"); terminfo && !terminfo->empty()) folders.push_back(*terminfo);
  if (const auto home = environment("HOME"); home && !home->empty()) folders.push_back(*home + "/.terminfo");
  if (const auto dirs = environment("TERMINFO_DIRS"); dirs && !dirs->empty()) {
    size_t start = 0;
    for (;;) {
      const size_t end = dirs->find(':', start);
      const std::string folder = dirs->substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (folder.empty())
        folders.insert(folders.end(), system.begin(), system.end());
      else
        folders.push_back(folder);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

}  // namespace

std::optional<int> terminfo_colours_of_entry(std::string_view entry) {
  constexpr size_t header_size = 12;
  if (entry.size() < header_size) return std::nullopt;
  const int magic = read_le(entry, 0, 2);
  if (magic != legacy_magic && magic != wide_numbers_magic) return std::nullopt;
  const size_t width = magic == wide_numbers_magic ? 4 : 2;
  const int names_size = read_le(entry, 2, 2);
  const int booleans = read_le(entry, 4, 2);
  const int numbers = read_le(entry, 6, 2);
  if (names_size < 0 || booleans < 0 || numbers < 0) return std::nullopt;
  size_t offset = header_size + static_cast<size_t>(names_size) + static_cast<size_t>(booleans);
  offset += offset % 2;
  if (numbers <= colours_index) return -1;
  offset += colours_index * width;
  if (offset + width > entry.size()) return std::nullopt;
  const int colours = read_le(entry, offset, width);
  return colours < 0 ? -1 : colours;
}

std::optional<int> terminfo_colours(std::string_view name, const EnvironmentLookup& environment) {
  // A name that could leave the database's folders is no terminal type.
  if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name.front()));
  for (const std::string& folder : search_folders(environment)) {
    for (const std::string& letter : {std::string(1, name.front()), std::string(hex)}) {
      if (const auto entry = read_entry(folder + "/" + letter + "/" + std::string(name)))
        if (const auto colours = terminfo_colours_of_entry(*entry)) return colours;
    }
  }
  return std::nullopt;
}

}  // namespace host
