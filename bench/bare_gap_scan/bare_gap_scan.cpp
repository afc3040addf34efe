// The baseline of the primegaps benchmark: the least a program can do for
// the same answer. It maps PRIMES.DAT and computes the largest gap, where it
// first ends, and the histogram of half-gaps, with the scan's arithmetic
// (the first record measured against 0, halves rounded ties to even), and
// prints the largest gap and its prime so that nothing is optimised away.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
  const int fd = open("PRIMES.DAT", O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return 1;
  const size_t cells = static_cast<size_t>(status.st_size) / 4;
  if (cells < 2) return 0;
  const auto* bytes = static_cast<const uint8_t*>(mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ,
                                                       MAP_SHARED, fd, 0));
  if (bytes == MAP_FAILED) return 1;
  static std::array<int32_t, 16001> gap_counts;
  int32_t previous = 0, largest = 0, largest_at = 0;
  for (size_t k = 1; k < cells; ++k) {
    int32_t prime;
    std::memcpy(&prime, bytes + 4 * k, sizeof prime);
    const int64_t difference = int64_t{prime} - previous;
    const int64_t half = (difference >> 1) + ((difference & 1) && ((difference >> 1) & 1));
    previous = prime;
    if (half > largest) largest = static_cast<int32_t>(half), largest_at = prime;
    if (half >= 0 && half <= 16000) ++gap_counts[static_cast<size_t>(half)];
  }
  std::printf("%d %d %d\n", 2 * largest, largest_at, gap_counts[1]);
  return 0;
}
