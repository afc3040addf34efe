// Both number formats are read off the 18-digit decimal conversion, so a
// value shows the same digits on the screen, in a mask and in a file. Text is
// built in one pass into the returned string (the plain rendering in a small
// stack buffer first), with no streams and no locale: these run once per
// candidate number in the search loop.
//
// Masks: a field is a run of '#' with at most one '.' (a field may also
// start with a '.' directly followed by '#'); every other byte is literal
// text, including the characters that richer picture formatters reserve for
// further field kinds ('+', '-', ',', '*', '$', '^', '_', '!', '&', '\').
// None of our masks uses those kinds, so they are simply copied.
#include "runtime/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/decimal.h"
#include "runtime/errors.h"

namespace rt {

namespace {

constexpr char digit_position = '#';
constexpr char decimal_point = '.';
// Written in front of a field that its value does not fit; the field widens.
constexpr char overflow_marker = '%';

// The current mask and the index where the next format_masked starts
// (always 0 or the index of a field start).
struct MaskState {
  std::string mask;
  size_t position = 0;
  // The text of the last format_masked, kept for its capacity.
  std::string text;
};

MaskState& mask_state() {
  static MaskState state;
  return state;
}

// Whether the field has a decimal point (and fraction positions after it).
enum class FieldPoint : uint8_t { absent, present };

// One field of a mask: where it ends in the mask, its '#' before and after the point.
struct Field {
  size_t end = 0;
  int integer_positions = 0;
  int fraction_positions = 0;
  FieldPoint point = FieldPoint::absent;
};

// Whether a field starts at mask[index]: a '#', or a '.' directly followed by '#'.
bool field_starts_at(std::string_view mask, size_t index) {
  return mask[index] == digit_position ||
         (mask[index] == decimal_point && index + 1 < mask.size() && mask[index + 1] == digit_position);
}

// Index of the first field start at or after `from`; mask.size() when none.
size_t next_field_start(std::string_view mask, size_t from) {
  while (from < mask.size() && !field_starts_at(mask, from)) ++from;
  return from;
}

// The field starting at `begin`: it ends at the first byte other than '#'
// and '.', at a second '.', or at the end of the mask.
Field read_field(std::string_view mask, size_t begin) {
  Field field;
  size_t index = begin;
  for (; index < mask.size(); ++index) {
    if (mask[index] == digit_position) {
      ++(field.point == FieldPoint::present ? field.fraction_positions : field.integer_positions);
    } else if (mask[index] == decimal_point && field.point == FieldPoint::absent) {
      field.point = FieldPoint::present;
    } else {
      break;
    }
  }
  field.end = index;
  return field;
}

// Positions of the field including the point: the width before any overflow.
int field_width(const Field& field) {
  return field.integer_positions + field.fraction_positions + (field.point == FieldPoint::present ? 1 : 0);
}

// The digits shown for a magnitude: 0.D x 10^exponent, where D is
// digits[0, length) and every position outside D (before it or after it)
// is 0. Zero has length 0.
struct FieldDigits {
  char digits[20];
  int length = 0;
  int exponent = 0;
};

// Integers below 2^64 are shown with all their digits (the square of an
// int32 has up to 19), not with the conversion's 18 and zeros; they need
// no rounding, so they are spelled straight from the integer.
constexpr float80 two_to_63 = 9223372036854775808.0L;
constexpr float80 two_to_64 = 18446744073709551616.0L;

// A whole number 0 <= `whole` < 2^64 as an unsigned integer. The
// conversion rounds in the current mode, exact for a whole number, which
// spares a cast's switch of the x87 control word to truncation and back.
uint64_t whole_to_unsigned(float80 whole) {
  if (whole < two_to_63) return static_cast<uint64_t>(std::llrint(whole));
  return static_cast<uint64_t>(std::llrint(whole - two_to_63)) + (uint64_t{1} << 63);
}

// The digits of `magnitude` (>= 0) rounded half up to `fraction_positions`
// digits after the point.
FieldDigits field_digits(float80 magnitude, int fraction_positions) {
  FieldDigits result;
  if (magnitude < two_to_64 && std::rint(magnitude) == magnitude) {
    const uint64_t integer = whole_to_unsigned(magnitude);
    result.length = decimal_length(integer);
    result.exponent = result.length;
    spell_digits(integer, result.length, result.digits);
    return result;
  }
  Decimal decimal = to_decimal(magnitude);
  decimal = round_half_up(decimal, decimal.exponent + fraction_positions);
  if (decimal.digits == 0) return result;
  result.length = decimal_digits;
  result.exponent = decimal.exponent;
  spell_digits(decimal.digits, decimal_digits, result.digits);
  return result;
}

// Appends the digits at positions first .. first + count - 1 (1-based, as d1 d2 ...).
void append_positions(std::string& out, const FieldDigits& shown, int first, int count) {
  const int end = first + count;
  const int leading_zeros = std::clamp(1 - first, 0, count);
  out.append(static_cast<size_t>(leading_zeros), '0');
  first += leading_zeros;
  const int inside = std::clamp(shown.length + 1 - first, 0, end - first);
  if (inside > 0) out.append(shown.digits + first - 1, static_cast<size_t>(inside));
  first += inside;
  out.append(static_cast<size_t>(end - first), '0');
}

// Infinite and NaN values (a status ratio divided by zero) fit no field:
// they take the overflow form, the overflow marker directly before their
// name, right-aligned in the field, which widens only when the field is
// narrower than both (so a line keeps its length).
void append_not_finite(std::string& out, float80 value, const Field& field) {
  const std::string_view name = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
  const size_t shown = 1 + name.size();
  const auto width = static_cast<size_t>(field_width(field));
  out.append(width > shown ? width - shown : 0, ' ');
  out += overflow_marker;
  out.append(name);
}

// Appends `value` rendered into `field`: the sign (decided before rounding),
// the integer digits or a single '0', the point and the fraction digits,
// right-aligned; the overflow marker and a widened field when the integer
// digits do not fit.
void append_field(std::string& out, float80 value, const Field& field) {
  if (!std::isfinite(value)) {
    append_not_finite(out, value, field);
    return;
  }
  const int negative = value < 0 ? 1 : 0;
  const FieldDigits shown = field_digits(std::fabs(value), field.fraction_positions);
  const int integer_digits = shown.length > 0 && shown.exponent > 0 ? shown.exponent : 0;
  int integer_room = field.integer_positions - negative;  // the '-' takes one position
  if (integer_digits > integer_room) {
    out += overflow_marker;
    integer_room = integer_digits;
  }
  const int integer_shown = integer_digits > 0 ? integer_digits : integer_room > 0 ? 1 : 0;
  out.append(static_cast<size_t>(integer_room - integer_shown), ' ');
  if (negative) out += '-';
  if (integer_digits > 0) {
    append_positions(out, shown, 1, integer_digits);
  } else if (integer_shown > 0) {
    out += '0';
  }
  if (field.point == FieldPoint::present) {
    out += decimal_point;
    append_positions(out, shown, shown.exponent + 1, field.fraction_positions);
  }
}

}  // namespace

std::string plain_rendering(float80 value, DigitBudget budget) {
  if (!std::isfinite(value)) raise_run_error(error_code::overflow);
  const int significant = static_cast<int>(budget);
  const Decimal decimal = round_half_up(to_decimal(value), significant);
  char digits[decimal_digits];
  spell_digits(decimal.digits, decimal_digits, digits);
  int count = significant;  // s: the significant digits without trailing zeros
  while (count > 1 && digits[count - 1] == '0') --count;
  const int exponent = decimal.exponent;

  // Sign, at most 15 digits, point, "E-", four exponent digits, blank: 24 bytes.
  char text[32];
  char* end = text;
  *end++ = decimal.sign == Sign::negative ? '-' : ' ';
  if (exponent >= count && exponent <= significant) {
    end = std::copy_n(digits, count, end);
    end = std::fill_n(end, exponent - count, '0');
  } else if (exponent > 0 && exponent < count) {
    end = std::copy_n(digits, exponent, end);
    *end++ = decimal_point;
    end = std::copy_n(digits + exponent, count - exponent, end);
  } else if (exponent <= 0 && count - exponent <= significant) {
    *end++ = decimal_point;
    end = std::fill_n(end, -exponent, '0');
    end = std::copy_n(digits, count, end);
  } else {
    *end++ = digits[0];
    if (count > 1) {
      *end++ = decimal_point;
      end = std::copy_n(digits + 1, count - 1, end);
    }
    *end++ = 'E';
    const int power = exponent - 1;
    if (power != 0) *end++ = power > 0 ? '+' : '-';
    end = std::to_chars(end, text + sizeof text - 1, power < 0 ? -power : power).ptr;  // room for the blank
  }
  *end++ = ' ';
  return std::string(text, end);
}

std::string integer_rendering(int64 value) {
  // Sign, 19 digits, blank.
  char text[21];
  text[0] = value < 0 ? '-' : ' ';
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* end = std::to_chars(text + 1, text + sizeof text - 1, magnitude).ptr;
  *end++ = ' ';
  return std::string(text, end);
}

void set_mask(std::string_view mask) {
  MaskState& state = mask_state();
  state.mask.assign(mask);
  state.position = 0;
}

const std::string& format_masked(float80 value) {
  MaskState& state = mask_state();
  const std::string_view mask = state.mask;
  const size_t start = state.position;
  const size_t field_begin = next_field_start(mask, start);
  if (field_begin == mask.size()) raise_run_error(error_code::illegal_function_call);
  const Field field = read_field(mask, field_begin);
  const size_t next = next_field_start(mask, field.end);

  std::string& text = state.text;
  text.assign(mask.substr(start, field_begin - start));
  append_field(text, value, field);
  text.append(mask.substr(field.end, next - field.end));
  state.position = next == mask.size() ? 0 : next;
  return text;
}

void reset_mask() {
  MaskState& state = mask_state();
  state.mask.clear();
  state.position = 0;
}

}  // namespace rt
