// Prime tables for program tests, made in memory: the first n primes by a
// small sieve, and the bytes of PRIMES.DAT laid out as the programs read it
// (cell 1 the count n, then the primes from 3 up to the n-th, each a 32-bit
// little-endian integer). Damaged tables are written cell by cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The first `count` primes, from 2. A sieve of Eratosthenes, grown until it
// holds enough primes; costs O(p log log p) for the count-th prime p.
inline std::vector<int32_t> first_primes(size_t count) {
  std::vector<int32_t> primes;
  for (size_t limit = 64; primes.size() < count; limit *= 2) {
    primes.clear();
    std::vector<bool> composite(limit, false);
    for (size_t n = 2; n < limit && primes.size() < count; ++n) {
      if (composite[n]) continue;
      primes.push_back(static_cast<int32_t>(n));
      for (size_t multiple = n * n; multiple < limit; multiple += n) composite[multiple] = true;
    }
  }
  return primes;
}

// The bytes of `cells`, each a 32-bit little-endian two's-complement integer
// (a byte string, as the virtual disk takes file contents).
inline std::string table_bytes(const std::vector<int32_t>& cells) {
  std::string bytes;
  bytes.reserve(cells.size() * 4);
  for (int32_t cell : cells)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(static_cast<uint32_t>(cell) >> shift));
  return bytes;
}

// The cells of the table of the first `count` primes (count >= 1): the count,
// then the 2nd to the count-th prime.
inline std::vector<int32_t> prime_table_cells(size_t count) {
  std::vector<int32_t> cells = first_primes(count);
  cells[0] = static_cast<int32_t>(count);
  return cells;
}

// PRIMES.DAT holding the first `count` primes: 4 x count bytes.
inline std::string prime_table(size_t count) { return table_bytes(prime_table_cells(count)); }

}  // namespace test_support
