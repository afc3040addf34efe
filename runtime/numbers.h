// The number types of the programs and the conversions between them.
//
// Program arithmetic is done in the x87 extended format, which on x86-64 is
// `long double`. Storing a real into an integer rounds to nearest, ties to
// even, as the x87 FIST instruction does in its default rounding mode; a
// value that does not fit yields the "integer indefinite" pattern and leaves
// the deferred run-time error the unmasked invalid-operation exception
// would: 6 for a 16- or 32-bit integer, 5 for a 64-bit one. Division leaves deferred errors 11 (zero divisor, 0/0) and 6
// (overflow) the same way.
#pragma once

#include <cfloat>
#include <cstdint>

namespace rt {

using int16 = int16_t;
using int32 = int32_t;
using int64 = int64_t;
using float32 = float;
using float80 = long double;

static_assert(LDBL_MANT_DIG == 64, "float80 must be the x87 extended format");

// Rounds to the nearest integer, ties to even, into an int16; out of range:
// deferred error 6 and -32768.
int16 round_int16(float80 value);
// Rounds to the nearest integer, ties to even, into an int32; out of range:
// deferred error 6 and -2^31.
int32 round_int32(float80 value);
// Rounds to the nearest integer, ties to even, into an int64; out of range:
// deferred error 5 and -2^63.
int64 round_int64(float80 value);

// x / y in the extended format; a zero divisor (including 0 / 0) leaves the
// deferred error 11, an overflow 6. The quotient is then undefined (NaN or
// infinity here).
float80 divide(float80 x, float80 y);

// The 32-bit product of a checked integer multiplication; run-time error 6
// (raised at once) when it does not fit.
int32 multiply_checked(int32 x, int32 y);

}  // namespace rt
