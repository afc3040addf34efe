// DOS's rules for names in the current directory, shared by every machine
// that realises the DOS calls: which names are plain file names, how case
// is ignored, how find first matches a wildcard pattern (in the 11-character
// form DOS keeps names in: 8 for the name, 3 for the extension, blank
// padded), and which entries a search attribute finds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// True for a name of a file in the current directory: not empty, and no
// drive, path separator, wildcard or NUL byte in it. Other names are not
// found (path not found).
bool is_plain_name(std::string_view name);

// `name` with the letters a-z upper-cased, as DOS stores a new name.
std::string upper_case_name(std::string_view name);

// Whether two names are one name to DOS: equal but for the case of letters.
bool same_name(std::string_view a, std::string_view b);

// Whether `a` comes before `b` in the order of names that ignores case.
bool name_before(std::string_view a, std::string_view b);

// A find-first pattern in DOS's 11-character form: '*' fills the rest of
// its part with '?', and '?' matches any character, the blank padding too.
class FindPattern {
 public:
  // The pattern, or nothing when it names a drive or directory (which the
  // machines do not have: path not found).
  static std::optional<FindPattern> parse(std::string_view pattern);
  // Whether the entry called `name` matches. A name that does not fit the
  // 8.3 form (the host has such names) never matches.
  bool matches(std::string_view name) const;

 private:
  std::array<char, 11> form_{};
};

// Whether find first, asked for `search_attributes`, finds an entry with
// `entry_attributes`: ordinary files (read-only and archived included)
// always; hidden, system and directory entries only when the search names
// their bits; with the volume-label bit, the volume label alone.
bool attributes_match(uint8_t entry_attributes, uint8_t search_attributes);

}  // namespace pc
