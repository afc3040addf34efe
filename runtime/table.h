// The prime table as the programs address it: PRIMES.DAT in the current
// directory, read on channel 1 in records of one 4-byte cell; cell 1 is the
// count N, cells 2..N the primes from 3 upward. Only what the programs name
// is here; reading and decoding the cells is the file channels' work.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/numbers.h"

namespace rt::table {

// The table's file name, looked up in the current directory.
constexpr std::string_view file_name = "PRIMES.DAT";
// The channel every program reads the table on.
constexpr int16 channel = 1;
// Bytes in one cell: a signed 32-bit little-endian integer; the record
// length of the table's channel.
constexpr int16 cell_bytes = 4;
// The cell that holds the count N.
constexpr int32 count_record = 1;
// The cell of the first stored prime, 3.
constexpr int32 first_prime_record = 2;
// The highest cell number a record read accepts: 4 k must fit in 32 bits.
constexpr int32 highest_record = 1073741823;

// Byte offset of cell k (1 <= k <= highest_record): 4 (k - 1), formed in 64
// bits so that no k of the range overflows.
constexpr int64 cell_offset(int32 k) { return int64{cell_bytes} * (int64{k} - 1); }

}  // namespace rt::table
