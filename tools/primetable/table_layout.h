// The layout of PRIMES.DAT as the readers rely on it: 4-byte signed
// little-endian cells, cell 1 the count N, cells 2..N the consecutive primes
// from 3 upward. The encode and decode helpers spell out the byte order so
// the code is right on any host; on x86-64 the compiler turns each into one
// plain load or store.
#pragma once

#include <cstddef>
#include <cstdint>

namespace primetable {

// Bytes in one cell of the table.
constexpr std::size_t cell_bytes = 4;

// Primes below this bound fit a signed 32-bit cell: 2^31.
constexpr uint64_t max_limit = uint64_t{1} << 31;

// The largest prime a cell can hold: 2^31 - 1 is itself prime.
constexpr uint64_t largest_cell_prime = max_limit - 1;

// The number of primes below 2^31 (counting 2), so the largest count N a table can have.
constexpr uint64_t max_count = 105097565;

// The smallest useful table: the count record and one prime record (3).
constexpr uint64_t min_count = 2;

// The smallest --below limit whose table holds a prime record: the primes below 4 are 2 and 3.
constexpr uint64_t min_limit = 4;

// Stores `value` into the 4 bytes at `cell`, least significant byte first.
inline void encode_cell(uint32_t value, unsigned char* cell) {
  cell[0] = static_cast<unsigned char>(value);
  cell[1] = static_cast<unsigned char>(value >> 8);
  cell[2] = static_cast<unsigned char>(value >> 16);
  cell[3] = static_cast<unsigned char>(value >> 24);
}

// The signed value of the 4 bytes at `cell`, least significant byte first.
inline int32_t decode_cell(const unsigned char* cell) {
  uint32_t value = uint32_t{cell[0]} | uint32_t{cell[1]} << 8 | uint32_t{cell[2]} << 16 |
                   uint32_t{cell[3]} << 24;
  return static_cast<int32_t>(value);
}

}  // namespace primetable
