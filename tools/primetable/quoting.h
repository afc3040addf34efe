// File names and arguments go into messages on a terminal, so they are
// quoted the way coreutils quotes them (its "shell-escape" style): a plain
// name stands as it is, a name with shell metacharacters is put in single
// quotes, and every byte that is not a printable character of the locale
// (an escape, a bell, a byte that is not valid text) is written as a
// $'\ooo' escape, so no name can send control sequences to the terminal,
// and the quoted form can be pasted back into a shell.
#pragma once

#include <string>
#include <string_view>

namespace primetable {

// Whether a plain text is left unquoted.
enum class Quoting {
  when_needed,  // a file name in a message: 'my table.dat', PRIMES.DAT
  always,       // an argument cited in a message: 'PRIMES.DAT'
};

// `text` in shell-escape quoting, judged by the printable characters of
// the LC_CTYPE locale. Costs one pass over `text`.
std::string shell_quote(std::string_view text, Quoting quoting);

// A file name as a message shows it: shell_quote(path, Quoting::when_needed).
inline std::string quote_name(std::string_view path) {
  return shell_quote(path, Quoting::when_needed);
}

}  // namespace primetable
