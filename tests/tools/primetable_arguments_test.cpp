// The command line: what each accepted form means, and that every mistake
// is a usage error saying what was wrong, with numbers read strictly.
#include <string>
#include <vector>

#include "tests/tools/primetable_test_support.h"
#include "tools/primetable/arguments.h"
#include "tools/primetable/error.h"

namespace primetable {
namespace {

using primetable_test::throws_error;

// Runs argument lists, given without a program name, through parse_arguments and judges what comes
// back. One table of rows compares the action, bound, value and path of the returned Command; a
// second table expects a throw with ExitStatus::usage and a given message. The wrapper fixes the
// parameter type as a vector, so a braced list of literals can be passed straight to it.
Command parse(const std::vector<const char*>& arguments) { return parse_arguments(arguments); }

TEST(PrimetableArguments, AcceptedForms) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    Bound bound;
    uint64_t value;
    // Rows without -o or --output expect PRIMES.DAT here, which pins the default name.
    std::string path;
  };
  // Both spellings, "--below 30" and "--below=30", must give the same request, and an output
  // option may stand before or after the bound. "0030" must give 30: leading zeros do not switch
  // to octal, which would give 24. The rows with 4, 2147483648, 2 and 105097565 sit on the ends of
  // the accepted ranges.
  const Case cases[] = {
      {{"--below", "30"}, Action::write, Bound::below, 30, "PRIMES.DAT"},
      {{"--below=30"}, Action::write, Bound::below, 30, "PRIMES.DAT"},
      {{"--below", "0030"}, Action::write, Bound::below, 30, "PRIMES.DAT"},
      {{"--below", "4"}, Action::write, Bound::below, 4, "PRIMES.DAT"},
      {{"--below", "2147483648"}, Action::write, Bound::below, 2147483648, "PRIMES.DAT"},
      {{"--count", "2", "-o", "two.dat"}, Action::write, Bound::count, 2, "two.dat"},
      {{"-o", "t.dat", "--count=105097565"}, Action::write, Bound::count, 105097565, "t.dat"},
      {{"--output=t.dat", "--count", "10"}, Action::write, Bound::count, 10, "t.dat"},
  };
  for (const Case& c : cases) {
    // Indexing the first argument requires a non-empty list, which each row above has.
    SCOPED_TRACE(c.arguments[0]);
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.request.bound, c.bound);
    EXPECT_EQ(command.request.value, c.value);
    EXPECT_EQ(command.path, c.path);
  }
  EXPECT_EQ(parse({"--check", "old.dat"}).action, Action::check);
  EXPECT_EQ(parse({"--check", "old.dat"}).path, "old.dat");
  EXPECT_EQ(parse({"--help"}).action, Action::help);
  // Help wins even behind a complete and valid write request.
  EXPECT_EQ(parse({"--below", "30", "-h"}).action, Action::help);
  EXPECT_EQ(parse({"--version"}).action, Action::version);
}

TEST(PrimetableArguments, MistakesAreUsageErrors) {
  struct Case {
    std::vector<const char*> arguments;
    std::string message;
  };
  // The two 20-digit rows mark where parsing ends and range checking begins: 18446744073709551615
  // is 2^64 - 1, still fits uint64_t and is called too large, while one more no longer fits and is
  // reported as not a whole number. Below 3 there is only the prime 2, hence no prime record;
  // below 4 there are 2 and 3, hence one.
  const Case cases[] = {
      {{}, "nothing to do: give --below LIMIT, --count N or --check FILE"},
      {{"--below", "30x"}, "--below needs a whole number (4 to 2147483648), not '30x'"},
      {{"--below", "-5"}, "--below needs a whole number (4 to 2147483648), not '-5'"},
      {{"--below", "+5"}, "--below needs a whole number (4 to 2147483648), not '+5'"},
      {{"--below", " 30"}, "--below needs a whole number (4 to 2147483648), not ' 30'"},
      {{"--below", "1e6"}, "--below needs a whole number (4 to 2147483648), not '1e6'"},
      {{"--below", "0x1E"}, "--below needs a whole number (4 to 2147483648), not '0x1E'"},
      {{"--below="}, "--below needs a whole number (4 to 2147483648), not ''"},
      {{"--count", "ten"}, "--count needs a whole number (2 to 105097565), not 'ten'"},
      {{"--below", "3"},
       "--below 3: the table would hold no prime record (the smallest table, --below 4, holds 3)"},
      {{"--count", "1"},
       "--count 1: the table would hold no prime record (the smallest table, --count 2, holds 3)"},
      {{"--below", "2147483649"},
       "--below 2147483649 is above 2^31 (2147483648): its primes would not fit a signed 32-bit "
       "cell"},
      {{"--below", "18446744073709551616"},
       "--below needs a whole number (4 to 2147483648), not '18446744073709551616'"},
      {{"--below", "18446744073709551615"},
       "--below 18446744073709551615 is above 2^31 (2147483648): its primes would not fit a "
       "signed 32-bit cell"},
      {{"--count", "105097566"},
       "--count 105097566 is more than the 105097565 primes below 2^31: the rest would not fit a "
       "signed 32-bit cell"},
      {{"--below"}, "--below needs a value"},
      {{"--below", "30", "--count", "10"}, "give only one of --below, --count and --check"},
      {{"--below", "30", "--below", "40"}, "give only one of --below, --count and --check"},
      {{"--check", "a", "--below", "30"}, "give only one of --below, --count and --check"},
      {{"--check", "a", "-o", "b"}, "-o names a table to write; --check only reads a"},
      {{"--check", ""}, "--check needs a file name"},
      {{"-o", "a", "-o", "b", "--below", "30"}, "-o (--output) is given twice"},
      {{"--below", "30", "-o", ""}, "-o needs a file name"},
      {{"--limit", "30"}, "unknown option '--limit'"},
      {{"--below", "30", "PRIMES.DAT"}, "unexpected argument 'PRIMES.DAT'"},
  };
  for (const Case& c : cases) {
    // Traced by message, not by first argument as above, because the first row's argument list is
    // empty.
    SCOPED_TRACE(c.message);
    EXPECT_TRUE(throws_error([&] { parse(c.arguments); }, ExitStatus::usage, c.message));
  }
}

}  // namespace
}  // namespace primetable
