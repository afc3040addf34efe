// Half the difference of two stored primes, as the gap scan measures it:
// (a - b) / 2 in extended precision, rounded to the nearest integer, ties to
// the even one, stored as int32. The difference of two int32 values is an
// integer below 2^32 in magnitude, so the exact integer form below gives the
// same result without the floating-point unit: the floor of the half, raised
// by one when the half lies midway and the floor is odd. Only
// 2147483647 - (-2147483648) rounds past the int32 range, which the store
// turns into -2^31 and a deferred error 6, as every int32 store does.
#pragma once

#include <limits>

#include "runtime/errors.h"
#include "runtime/numbers.h"

namespace rt {

inline int32 half_of_difference(int32 a, int32 b) {
  const int64 difference = int64{a} - b;
  const int64 floor_half = difference >> 1;  // arithmetic shift: the floor
  const bool midway = (difference & 1) != 0;
  const int64 half = floor_half + (midway && (floor_half & 1) ? 1 : 0);
  if (half > std::numeric_limits<int32>::max()) [[unlikely]] {
    defer_error(error_code::overflow);
    return std::numeric_limits<int32>::min();
  }
  return static_cast<int32>(half);
}

}  // namespace rt
