// Fuzz target: the picture-mask formatter and the plain rendering, against a
// second reading of the rules written here from scratch. The reference takes
// the decimal digits of the value from printf (exact in glibc) and does all
// its rounding on decimal strings. The 18-digit conversion scales the value
// by a power of ten in the extended format before it rounds, so where the
// exact scaled value lies within a quarter of a unit of a rounding boundary
// the reference accepts either neighbour; everywhere else the digits, the
// field widths, the overflow marker and the literal text must be exactly
// those of the rules.
//
// Input: one byte that picks the output (a mask, the plain rendering with 7
// or 15 digits, or every digit of an integer) and how the value is made, the
// value's bytes, then the mask.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/format.h"
#include "runtime/virtual/virtual_machine.h"
#include "tests/support/program_fixture.h"

namespace {

using rt::float80;

// Reads fixed-size values off the front of the input; missing bytes are 0.
class InputBytes {
 public:
  explicit InputBytes(std::string_view bytes) : bytes_(bytes) {}
  template <class T>
  T take() {
    T value{};
    const size_t count = std::min(sizeof value, bytes_.size());
    std::memcpy(&value, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return value;
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// A value of one of the shapes the programs print, or any extended real.
float80 make_value(unsigned kind, InputBytes& in) {
  switch (kind % 6) {
    case 0: return in.take<int32_t>();
    case 1: return static_cast<float80>(in.take<int64_t>());
    case 2: return in.take<double>();
    case 3: {
      const uint64_t significand = in.take<uint64_t>() | (uint64_t{1} << 63);
      const int exponent = in.take<uint16_t>() % 32830 - 16446;
      return std::ldexp(static_cast<float80>(significand), exponent - 63);
    }
    case 4: {  // a decimal fraction: near-ties of every field's rounding
      const auto integer = static_cast<float80>(in.take<int32_t>());
      return integer / std::pow(10.0L, static_cast<float80>(in.take<uint8_t>() % 24));
    }
    default: {  // a square of an int32, up to 19 digits
      const auto root = static_cast<float80>(in.take<int32_t>());
      return root * root;
    }
  }
}

// A magnitude as decimal digits: |v| = 0.digits x 10^exponent, no leading
// zero; digits empty for zero.
struct Digits {
  std::string digits;
  int exponent = 0;
};

// Whether a mask shows integers from 10^18 to 2^64 with all their digits
// (the formatter's choice where the conversion has only 18), or the plain
// rendering rounds them from the conversion's 18 like any other value.
enum class WholeIntegers : uint8_t { every_digit, eighteen_digits };

// The digit strings the 18-digit conversion of |value| may give (one, or
// the two neighbours near a rounding boundary).
std::vector<Digits> conversions(float80 value, WholeIntegers integers) {
  const float80 magnitude = std::fabs(value);
  if (magnitude == 0) return {Digits{}};
  if (integers == WholeIntegers::every_digit && magnitude >= 1e18L && magnitude < 18446744073709551616.0L &&
      magnitude == std::floor(magnitude)) {
    const std::string digits = std::to_string(static_cast<unsigned long long>(magnitude));
    return {Digits{digits, static_cast<int>(digits.size())}};
  }
  char text[80];
  std::snprintf(text, sizeof text, "%.40Le", magnitude);  // d.ddd...e+XX, 41 digits
  std::string all = std::string(1, text[0]) + std::string(text + 2, 40);
  const int exponent = std::atoi(std::strchr(text, 'e') + 1) + 1;
  const std::string first = all.substr(0, 18);
  const double rest = std::atof(std::string("0.").append(all, 18).c_str());  // the scaled value's fraction
  const auto plus_one = [&] {
    std::string up = first;
    int at = 17;
    while (at >= 0 && up[static_cast<size_t>(at)] == '9') up[static_cast<size_t>(at--)] = '0';
    if (at < 0) return Digits{std::string(1, '1').append(up, 0, 17), exponent + 1};
    ++up[static_cast<size_t>(at)];
    return Digits{up, exponent};
  };
  if (rest < 0.25) return {Digits{first, exponent}};
  if (rest > 0.75) return {plus_one()};
  return {Digits{first, exponent}, plus_one()};
}

// `d` rounded half up to its first `count` significant digits, the rest cut.
Digits round_half_up(Digits d, int count) {
  if (count >= static_cast<int>(d.digits.size())) return d;
  if (count < 0 || d.digits.empty()) return Digits{};
  const bool up = d.digits[static_cast<size_t>(count)] >= '5';
  d.digits.resize(static_cast<size_t>(count));
  if (up) {
    int at = count - 1;
    while (at >= 0 && d.digits[static_cast<size_t>(at)] == '9') d.digits[static_cast<size_t>(at--)] = '0';
    if (at < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[static_cast<size_t>(at)];
    }
  }
  const size_t last = d.digits.find_last_not_of('0');
  if (last == std::string::npos) return Digits{};
  d.digits.resize(last + 1);
  return d;
}

// Digit `position` (1-based) of 0.digits: '0' outside the digits.
char digit_at(const Digits& d, int position) {
  return position >= 1 && position <= static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(position - 1)]
                                                                        : '0';
}

struct Field {
  size_t begin = 0, end = 0;
  int integer_positions = 0, fraction_positions = 0;
  bool point = false;
  int width() const { return integer_positions + fraction_positions + (point ? 1 : 0); }
};

std::string render_field(float80 value, const Digits& converted, const Field& field) {
  std::string text;
  if (!std::isfinite(value)) {
    // The formatter's choice: the overflow marker and the name, right-aligned.
    std::string shown(1, '%');
    shown += std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    text.append(static_cast<size_t>(std::max(0, field.width() - static_cast<int>(shown.size()))), ' ');
    return text + shown;
  }
  const bool negative = value < 0;
  const Digits shown = round_half_up(converted, converted.exponent + field.fraction_positions);
  const int integer_digits = !shown.digits.empty() && shown.exponent > 0 ? shown.exponent : 0;
  int room = field.integer_positions - (negative ? 1 : 0);
  if (integer_digits > room) {
    text += '%';
    room = integer_digits;
  }
  std::string body = negative ? "-" : "";
  for (int position = 1; position <= integer_digits; ++position) body += digit_at(shown, position);
  if (integer_digits == 0 && room > 0) body += '0';
  if (field.point) {
    body += '.';
    for (int i = 1; i <= field.fraction_positions; ++i) body += digit_at(shown, shown.exponent + i);
  }
  const int width = room + (negative ? 1 : 0) + (field.point ? 1 + field.fraction_positions : 0);
  text.append(static_cast<size_t>(std::max(0, width - static_cast<int>(body.size()))), ' ');
  return text + body;
}

// The fields of a mask: a '#', or a '.' before a '#', starts one; it takes
// '#' and at most one '.'.
std::vector<Field> fields_of(std::string_view mask) {
  std::vector<Field> fields;
  for (size_t at = 0; at < mask.size();) {
    const bool starts = mask[at] == '#' || (mask[at] == '.' && at + 1 < mask.size() && mask[at + 1] == '#');
    if (!starts) {
      ++at;
      continue;
    }
    Field field;
    field.begin = at;
    for (; at < mask.size(); ++at) {
      if (mask[at] == '#') {
        ++(field.point ? field.fraction_positions : field.integer_positions);
      } else if (mask[at] == '.' && !field.point) {
        field.point = true;
      } else {
        break;
      }
    }
    field.end = at;
    fields.push_back(field);
  }
  return fields;
}

std::string plain_text(float80 value, const Digits& converted, int budget) {
  Digits d = round_half_up(converted, budget);
  if (d.digits.empty()) d = Digits{"0", 1};
  const int s = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string body;
  if (e >= s && e <= budget) {
    body = d.digits + std::string(static_cast<size_t>(e - s), '0');
  } else if (e > 0 && e < s) {
    body = d.digits.substr(0, static_cast<size_t>(e)) + "." + d.digits.substr(static_cast<size_t>(e));
  } else if (e <= 0 && s - e <= budget) {
    body = std::string(1, '.').append(static_cast<size_t>(-e), '0').append(d.digits);
  } else {
    body = d.digits.substr(0, 1);
    if (s > 1) body.append(1, '.').append(d.digits, 1);
    body += "E";
    if (e - 1 != 0) body += e - 1 > 0 ? "+" : "-";
    body += std::to_string(std::abs(e - 1));
  }
  return (value < 0 ? "-" : " ") + body + " ";
}

std::string show(float80 value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", value);
  return text;
}

template <class Render>
bool any_matches(const std::vector<Digits>& candidates, const std::string& got, Render&& render) {
  for (const Digits& candidate : candidates)
    if (render(candidate) == got) return true;
  return false;
}

void check_plain(float80 value, rt::DigitBudget budget) {
  const int digits = static_cast<int>(budget);
  const std::string got = rt::plain_rendering(value, budget);
  const std::vector<Digits> candidates = conversions(value, WholeIntegers::eighteen_digits);
  fuzz::check(any_matches(candidates, got, [&](const Digits& d) { return plain_text(value, d, digits); }),
              "the plain rendering follows the rules", [&] {
                return "value " + show(value) + " with " + std::to_string(digits) + " digits: got [" + got +
                       "], expected [" + plain_text(value, candidates[0], digits) + "]";
              });
}

// Every digit of an integer in the frame of the plain rendering, which it
// equals below 10^15.
void check_integer(float80 value) {
  if (!(value >= -0x1p63L && value < 0x1p63L) || value != std::trunc(value)) return;
  const auto integer = static_cast<int64_t>(value);
  const std::string got = rt::integer_rendering(integer);
  const std::string digits =
      std::to_string(integer < 0 ? 0 - static_cast<uint64_t>(integer) : static_cast<uint64_t>(integer));
  const std::string expected = (integer < 0 ? "-" : " ") + digits + " ";
  fuzz::check(got == expected, "the integer rendering shows every digit",
              [&] { return "value " + show(value) + ": got [" + got + "], expected [" + expected + "]"; });
  if (std::fabs(value) < 1e15L)
    fuzz::check(got == rt::plain_rendering(value, rt::DigitBudget::long_integer),
                "below 10^15 the integer rendering is the plain one", [&] { return "value " + show(value); });
}

void check_masked(float80 value, std::string_view mask) {
  const std::vector<Field> fields = fields_of(mask);
  rt::set_mask(mask);
  if (fields.empty()) {
    rt::format_masked(value);  // run-time error 5 ends the program here
    fuzz::fail("format_masked returned for a mask without a field", "mask [" + fuzz::printable(mask) + "]");
  }
  const std::vector<Digits> candidates =
      std::isfinite(value) ? conversions(value, WholeIntegers::every_digit) : std::vector<Digits>{Digits{}};
  std::string cycle;
  bool overflowed = false;
  // One call per field, and one more that starts the mask again.
  for (size_t call = 0; call <= fields.size(); ++call) {
    const size_t index = call % fields.size();
    const Field& field = fields[index];
    const size_t begin = index == 0 ? 0 : field.begin;
    const size_t end = index + 1 < fields.size() ? fields[index + 1].begin : mask.size();
    const std::string got = rt::format_masked(value);
    const auto expected = [&](const Digits& d) {
      return std::string(mask.substr(begin, field.begin - begin)) + render_field(value, d, field) +
             std::string(mask.substr(field.end, end - field.end));
    };
    fuzz::check(any_matches(candidates, got, expected), "format_masked follows the rules", [&] {
      return "value " + show(value) + ", mask [" + fuzz::printable(mask) + "], call " + std::to_string(call) +
             ": got [" + fuzz::printable(got) + "], expected [" + fuzz::printable(expected(candidates[0])) + "]";
    });
    if (call < fields.size()) {
      cycle += got;
      overflowed = overflowed || render_field(value, candidates[0], field).find('%') != std::string::npos;
    }
  }
  fuzz::check(overflowed || cycle.size() == mask.size(), "values that fit keep the mask's length",
              [&] { return "mask [" + fuzz::printable(mask) + "] gave [" + fuzz::printable(cycle) + "]"; });
}

virt::VirtualMachine& machine() {
  static virt::VirtualMachine vm;
  return vm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto choice = in.take<uint8_t>();
  const float80 value = make_value(choice, in);
  const std::string mask(in.rest());
  const unsigned output = choice / 8 % 4;
  // Run as a program, so that a run-time error ends it as it would end one.
  const int status = test_support::run_on(machine(), [&] {
    if (output == 0)
      check_masked(value, mask);
    else if (output == 3)
      check_integer(value);
    else
      check_plain(value, output == 1 ? rt::DigitBudget::short_integer : rt::DigitBudget::long_integer);
  });
  int expected_status = 0;
  if (output == 0 && fields_of(mask).empty()) expected_status = 5;
  if ((output == 1 || output == 2) && !std::isfinite(value)) expected_status = 6;
  fuzz::check(status == expected_status, "the run ends with the status the rules give", [&] {
    return "value " + show(value) + ", output " + std::to_string(output) + ", mask [" + fuzz::printable(mask) +
           "]: status " + std::to_string(status) + ", expected " + std::to_string(expected_status);
  });
  return 0;
}
