// Options are taken as "--below 30" or "--below=30", in any order, with
// --help and --version answered as soon as they are seen. A number too long
// for 64 bits is refused like any other malformed number, never wrapped
// around to a smaller one.
#include "tools/primetable/arguments.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "tools/primetable/error.h"
#include "tools/primetable/quoting.h"
#include "tools/primetable/table_layout.h"

namespace primetable {
namespace {

// Returns the Error instead of throwing it, so each caller writes `throw` itself and the exit is
// visible there.
Error usage_error(const std::string& message) { return Error(ExitStatus::usage, message); }

// The decimal number `text` for `option`: digits only, at most 64 bits.
uint64_t parse_number(std::string_view option, std::string_view text, std::string_view range) {
  // `range` is only text for the message. The number is not compared with it here;
  // validate_request, called at the end of parse_arguments, does the refusing.
  const auto refuse = [&] {
    return usage_error(std::string(option) + " needs a whole number (" + std::string(range) +
                       "), not " + shell_quote(text, Quoting::always));
  };
  // Without this an empty text, as from "--below=", would skip the loop and come out as 0.
  if (text.empty()) throw refuse();
  constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char digit : text) {
    // Signs, spaces and exponents end here too: "+30", " 30" and "1e9" are refused, while leading
    // zeros pass, so "0030" is 30.
    if (digit < '0' || digit > '9') throw refuse();
    const uint64_t d = static_cast<uint64_t>(digit - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, a digit of 5 gives exactly the largest 64-bit number and passes; for a
    // digit of 6 the bound drops to 1844674407370955160 and the number is refused.
    if (value > (largest - d) / 10) throw refuse();
    value = value * 10 + d;
  }
  return value;
}

// Splits "--name=value" into name and value; other arguments have no attached value.
std::pair<std::string_view, std::optional<std::string_view>> split_option(std::string_view arg) {
  // The first '=' divides, so "--output=a=b" names the file "a=b". "--output=" yields an empty
  // value, which is distinct from none. A short option is not split: "-o=x" stays whole and is
  // then unknown. Both views point into `arg`, so its characters must outlive them.
  const std::size_t equals = arg.find('=');
  if (!arg.starts_with("--") || equals == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

}  // namespace

Command parse_arguments(std::span<const char* const> arguments) {
  std::optional<TableRequest> request;
  std::optional<std::string> output;
  std::optional<std::string> checked;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto [name, attached] = split_option(arguments[i]);
    // Returns at once, so later mistakes go unseen but earlier ones have already thrown: "--help
    // --bogus" shows the help, "--bogus --help" is an error.
    if (name == "--help" || name == "-h") return Command{Action::help, {}, {}};
    if (name == "--version") return Command{Action::version, {}, {}};

    const bool takes_value = name == "--below" || name == "--count" || name == "--check" ||
                             name == "-o" || name == "--output";
    // A lone "-" is refused here as an option; it means standard output only as the value of -o,
    // which is consumed below.
    if (!takes_value) {
      if (name.starts_with("-"))
        throw usage_error("unknown option " + shell_quote(arguments[i], Quoting::always));
      throw usage_error("unexpected argument " + shell_quote(name, Quoting::always));
    }
    if (!attached && i + 1 == arguments.size())
      throw usage_error(std::string(name) + " needs a value");
    // The check above guarantees that a next argument exists. It is taken whatever it looks like:
    // "-o --count" names a file "--count", and the ++i keeps the loop from reading it again as an
    // option.
    const std::string_view value = attached ? *attached : std::string_view(arguments[++i]);

    if (name == "-o" || name == "--output") {
      if (output) throw usage_error("-o (--output) is given twice");
      if (value.empty()) throw usage_error(std::string(name) + " needs a file name");
      output = std::string(value);
      continue;
    }
    // Catches a repeated option as well as a mixture, and runs before the value is parsed, so
    // "--below 30 --count x" gets this message and not one about the number.
    if (request || checked) throw usage_error("give only one of --below, --count and --check");
    if (name == "--check") {
      if (value.empty()) throw usage_error("--check needs a file name");
      checked = std::string(value);
    } else if (name == "--below") {
      request = TableRequest{Bound::below, parse_number(name, value, "4 to 2147483648")};
    } else {
      request = TableRequest{Bound::count, parse_number(name, value, "2 to 105097565")};
    }
  }

  // Waits until the loop is over because -o may stand before or after --check.
  if (checked) {
    if (output)
      throw usage_error("-o names a table to write; --check only reads " + quote_name(*checked));
    return Command{Action::check, {}, *checked};
  }
  if (!request) throw usage_error("nothing to do: give --below LIMIT, --count N or --check FILE");
  // The range is checked last, so "--below 3 --bogus" complains about the unknown option first.
  validate_request(*request);
  return Command{Action::write, *request, output.value_or(default_table_name)};
}

// The ranges are written out here and again in the two parse_number calls; a change to the limits
// must reach both.
std::string help_text() {
  return R"(Usage: primetable --below LIMIT [-o FILE]
       primetable --count N [-o FILE]
       primetable --check FILE

Writes or checks a prime table: PRIMES.DAT, the file that primelookup,
bigprimes and primegaps read. The table is a sequence of 4-byte signed
little-endian cells: cell 1 holds the count N of cells, cells 2 to N hold
the consecutive primes from 3 upward (2 is not stored; the count stands in
its place), so the file is exactly 4*N bytes long.

  --below LIMIT      write every prime below LIMIT (4 to 2147483648)
  --count N          write the first N primes, a table of N cells
                     (2 to 105097565, the number of primes below 2^31)
  -o, --output FILE  write FILE instead of PRIMES.DAT; - is standard output
  --check FILE       check that FILE is a sound table and report its first
                     fault with its cell number
  -h, --help         show this help and exit
  --version          show the version and exit

A table needs at least one prime record, so a LIMIT below 4 and an N below
2 are refused, as are primes that would not fit a signed 32-bit cell
(a LIMIT above 2^31). A regular FILE, or the file a link names, gets the
new table only when it is complete, and keeps its mode: a failed or
interrupted run leaves the old FILE as it was and no temporary file behind
(even after kill -9, where the file system offers O_TMPFILE). Anything
else (a device, a FIFO, /dev/stdout) is written as it stands. The primes
are made on every core. A run that takes longer than a second shows its
progress on stderr when stderr is a terminal.

Exit status: 0 done (or the table is sound), 1 --check found a fault,
2 bad command line, 3 a file (or standard output) could not be created,
written or read.
)";
}

}  // namespace primetable
