// A word to the user about the prime table, after a program has run. On the
// PC an empty or damaged PRIMES.DAT shows only a run-time error line (a
// missing one is created empty, then "Error 63"); the host keeps that and
// adds one line on stderr, after the screen, saying what is wrong with the
// table and what to run. Every program reads the table, so the command
// entry looks at it for all of them.
#pragma once

#include <string>

namespace host {

class TableAdvice {
 public:
  // Notes whether the table exists in the current directory before the
  // program runs (to tell a table this run created from an empty one).
  TableAdvice();

  // The advice once the program has run: empty when there is no table or
  // when the cheap checks (its length and its first two cells) find it
  // sound. Costs a directory lookup, a stat and one read of 8 bytes.
  std::string after_run() const;

 private:
  bool existed_before_;
};

}  // namespace host
