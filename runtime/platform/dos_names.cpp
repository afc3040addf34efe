// Name rules of DOS. Matching is done the way DOS does it, on the blank-
// padded 11-character form of pattern and name, so that "*.*" finds every
// name, "*" only names without an extension, and "." and ".." behave as in
// a subdirectory listing.
#include "runtime/platform/dos_names.h"

#include "runtime/platform/dos.h"

namespace pc {

namespace {

// Characters in the name and in the extension part of the 11-character form.
constexpr size_t name_part = 8;
constexpr size_t extension_part = 3;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What a part longer than its field does: a pattern is cut to fit, a name
// that does not fit is no 8.3 name.
enum class Overlong : uint8_t { refused, cut };

// The 11-character form of one part (`width` characters) of a pattern or
// name; false when the part is refused.
bool fill_part(std::string_view part, size_t width, Overlong overlong, char* form) {
  if (part.size() > width && overlong == Overlong::refused) return false;
  size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    if (part[i] == '*') {
      for (; i < width; ++i) form[i] = '?';
      return true;
    }
    form[i] = upper(part[i]);
  }
  for (; i < width; ++i) form[i] = ' ';
  return true;
}

// The 11-character form of `text`; the directory entries "." and ".." keep
// their dots in the name part.
bool to_form(std::string_view text, Overlong overlong, std::array<char, 11>& form) {
  if (text == "." || text == "..")
    return fill_part(text, name_part, Overlong::refused, form.data()) &&
           fill_part({}, extension_part, Overlong::refused, form.data() + name_part);
  const size_t dot = text.find('.');
  const std::string_view name = text.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (overlong == Overlong::refused && (name.empty() || extension.find('.') != std::string_view::npos)) return false;
  return fill_part(name, name_part, overlong, form.data()) &&
         fill_part(extension, extension_part, overlong, form.data() + name_part);
}

}  // namespace

bool is_plain_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("/\\:*?\0", 6)) == std::string_view::npos;
}

std::string upper_case_name(std::string_view name) {
  std::string upper_name(name);
  for (char& c : upper_name) c = upper(c);
  return upper_name;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool name_before(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return static_cast<unsigned char>(upper(a[i])) < static_cast<unsigned char>(upper(b[i]));
  return a.size() < b.size();
}

std::optional<FindPattern> FindPattern::parse(std::string_view pattern) {
  if (pattern.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return std::nullopt;
  FindPattern parsed;
  to_form(pattern, Overlong::cut, parsed.form_);
  return parsed;
}

bool FindPattern::matches(std::string_view name) const {
  std::array<char, 11> form;
  if (!to_form(name, Overlong::refused, form)) return false;
  for (size_t i = 0; i < form.size(); ++i)
    if (form_[i] != '?' && form_[i] != form[i]) return false;
  return true;
}

bool attributes_match(uint8_t entry_attributes, uint8_t search_attributes) {
  if (search_attributes & attribute::volume_label) return (entry_attributes & attribute::volume_label) != 0;
  if (entry_attributes & attribute::volume_label) return false;
  const uint8_t special = attribute::hidden | attribute::system | attribute::directory;
  return (entry_attributes & special & ~search_attributes) == 0;
}

}  // namespace pc
