// Names in messages, quoted as coreutils quote them: plain names as they
// are, shell metacharacters inside quotes, and every unprintable byte as a
// $'...' escape, so a name can neither drive the terminal nor be misread.
#include <clocale>
#include <span>
#include <string>

#include "tests/tools/primetable_test_support.h"
#include "tools/primetable/quoting.h"

namespace primetable {
namespace {

// Sets LC_CTYPE for its lifetime.
class CharacterLocale {
 public:
  explicit CharacterLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CharacterLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

struct Case {
  std::string text;
  std::string when_needed;
  std::string always;
};

void expect_quotes(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when_needed);
    EXPECT_EQ(shell_quote(c.text, Quoting::when_needed), c.when_needed);
    EXPECT_EQ(shell_quote(c.text, Quoting::always), c.always);
  }
}

TEST(PrimetableQuoting, ShellEscapeInTheCLocale) {
  const CharacterLocale locale("C");
  const Case cases[] = {
      {"PRIMES.DAT", "PRIMES.DAT", "'PRIMES.DAT'"},
      {"../data/t-1,2+3%@:.dat", "../data/t-1,2+3%@:.dat", "'../data/t-1,2+3%@:.dat'"},
      {"", "''", "''"},
      {"my table.dat", "'my table.dat'", "'my table.dat'"},
      {"a$b", "'a$b'", "'a$b'"},
      {"*", "'*'", "'*'"},
      {"#1", "'#1'", "'#1'"},
      {"a#1~", "a#1~", "'a#1~'"},
      {"it's", "\"it's\"", "\"it's\""},
      {"it's $5", "'it'\\''s $5'", "'it'\\''s $5'"},
      {"T\033]2;PWNED\a.DAT", "'T'$'\\033'']2;PWNED'$'\\a''.DAT'",
       "'T'$'\\033'']2;PWNED'$'\\a''.DAT'"},
      {"\nname", "''$'\\n''name'", "''$'\\n''name'"},
      {"name\r\t", "'name'$'\\r\\t'", "'name'$'\\r\\t'"},
      {"a\177b", "'a'$'\\177''b'", "'a'$'\\177''b'"},
      {"\xc3\xa9t\xc3\xa9", "''$'\\303\\251''t'$'\\303\\251'", "''$'\\303\\251''t'$'\\303\\251'"},
  };
  expect_quotes(cases);
}

TEST(PrimetableQuoting, PrintableLettersStayInAUtf8Locale) {
  const CharacterLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  const Case cases[] = {
      {"\xc3\xa9t\xc3\xa9.dat", "\xc3\xa9t\xc3\xa9.dat", "'\xc3\xa9t\xc3\xa9.dat'"},
      // A C1 control (U+009B, a one-character CSI) and a byte that is not UTF-8.
      {"a\xc2\x9b" "2Jb", "'a'$'\\302\\233''2Jb'", "'a'$'\\302\\233''2Jb'"},
      {"a\xff", "'a'$'\\377'", "'a'$'\\377'"},
  };
  expect_quotes(cases);
}

}  // namespace
}  // namespace primetable
