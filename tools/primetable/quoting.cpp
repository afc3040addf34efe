// The text is cut into characters with mbrtowc, so in a UTF-8 locale a
// printable non-ASCII letter stays as it is, while in the C locale every
// byte above 127 is escaped. Printable runs go inside '...', unprintable
// bytes inside $'...', switching as the text goes ("'T'$'\033'']2;'"), and
// a single quote is \' in either. A text with single quotes and nothing
// else to escape is put in double quotes instead, which reads better.
#include "tools/primetable/quoting.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace primetable {
namespace {

// Printable ASCII characters that mean something to the shell.
bool is_shell_special(char c, bool at_start) {
  if (c == '#' || c == '~') return at_start;  // a comment or home directory only at a word's start
  switch (c) {
    case ' ': case '!': case '"': case '$': case '&': case '\'': case '(': case ')': case '*':
    case ';': case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '^':
    case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// Whether each byte of `text` belongs to a printable character of the locale.
std::vector<bool> printable_bytes(std::string_view text) {
  std::vector<bool> printable(text.size(), false);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t character;
    const std::size_t length = std::mbrtowc(&character, text.data() + i, text.size() - i, &state);
    if (length == 0 || length > text.size() - i) {  // a NUL, an invalid or a cut-off sequence
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    if (std::iswprint(static_cast<wint_t>(character)))
      for (std::size_t k = 0; k < length; ++k) printable[i + k] = true;
    i += length;
  }
  return printable;
}

// The escape of one unprintable byte inside $'...': a letter where bash has one, else octal.
std::string escape(unsigned char byte) {
  switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7)), '\0'};
      return octal;
    }
  }
}

}  // namespace

std::string shell_quote(std::string_view text, Quoting quoting) {
  const std::vector<bool> printable = printable_bytes(text);
  bool any_unprintable = false, any_special = text.empty() || quoting == Quoting::always;
  bool any_single_quote = false, double_quotes_fit = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!printable[i]) any_unprintable = true;
    else if (is_shell_special(c, i == 0)) any_special = true;
    if (c == '\'') any_single_quote = true;
    if (c == '"' || c == '$' || c == '`' || c == '\\' || c == '!') double_quotes_fit = false;
  }
  if (!any_unprintable && !any_special) return std::string(text);
  std::string quoted;
  if (!any_unprintable && any_single_quote && double_quotes_fit) {
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
  }

  quoted.push_back('\'');
  bool in_escapes = false;  // inside $'...' rather than '...'
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!printable[i]) {
      if (!in_escapes) quoted += "'$'";
      in_escapes = true;
      quoted += escape(static_cast<unsigned char>(c));
      continue;
    }
    if (in_escapes) quoted += "''";
    in_escapes = false;
    if (c == '\'') quoted += "'\\''";
    else quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace primetable
