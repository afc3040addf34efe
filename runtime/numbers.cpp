// Conversions and checked arithmetic of program values. Range checks are
// explicit comparisons rather than floating-point traps, so a failing
// conversion leaves exactly the deferred error the x87 would have.
#include "runtime/numbers.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "runtime/errors.h"

namespace rt {

namespace {

// The deferred error of a store into T that does not fit: the x87 reports
// it as an invalid operation, which is 6 for a 16- or 32-bit integer store
// and 5 for any other instruction, the 64-bit store among them.
template <class T>
constexpr uint8_t store_error_code = sizeof(T) <= 4 ? error_code::overflow : error_code::illegal_function_call;

// Rounds to nearest, ties to even, into T; NaN and values outside T leave
// the store's deferred error and T's lowest value (the x87 integer indefinite).
template <class T>
T round_to(float80 value) {
  // The current mode is the default, to nearest, ties to even. rint is one
  // FRNDINT; nearbyint saves and restores the whole x87 environment only to
  // keep the inexact flag, which nothing here reads.
  const float80 rounded = std::rintl(value);
  if (!(rounded >= static_cast<float80>(std::numeric_limits<T>::min()) &&
        rounded <= static_cast<float80>(std::numeric_limits<T>::max()))) {
    defer_error(store_error_code<T>);
    return std::numeric_limits<T>::min();
  }
  // Whole and in range: llrint converts it exactly, without the cast's
  // switch of the x87 control word to truncation and back.
  return static_cast<T>(std::llrint(rounded));
}

}  // namespace

int16 round_int16(float80 value) { return round_to<int16>(value); }
int32 round_int32(float80 value) { return round_to<int32>(value); }
int64 round_int64(float80 value) { return round_to<int64>(value); }

float80 divide(float80 x, float80 y) {
  if (y == 0) {
    defer_error(error_code::division_by_zero);
    return x == 0 || std::isnan(x) ? std::numeric_limits<float80>::quiet_NaN()
                                   : std::copysign(std::numeric_limits<float80>::infinity(), x);
  }
  std::feclearexcept(FE_OVERFLOW | FE_INVALID);
  // The compiler knows nothing of the exception flags: without these
  // barriers it may divide before the flags are cleared or after they are
  // tested. The operands are read after the clear, the quotient is
  // complete before the test.
  asm volatile("" : "+m"(x), "+m"(y)::"memory");
  float80 quotient = x / y;
  asm volatile("" : "+m"(quotient)::"memory");
  if (std::fetestexcept(FE_OVERFLOW)) defer_error(error_code::overflow);
  else if (std::fetestexcept(FE_INVALID)) defer_error(error_code::division_by_zero);
  return quotient;
}

int32 multiply_checked(int32 x, int32 y) {
  int32 product;
  if (__builtin_mul_overflow(x, y, &product)) raise_run_error(error_code::overflow);
  return product;
}

}  // namespace rt
