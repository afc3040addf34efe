// The baseline of the piped-questions benchmark: the lookup dialogue's
// lines with nothing but stdio and a mapping of PRIMES.DAT in the current
// directory. It reads one ordinal a line from stdin and prints what
// primelookup prints through a pipe for it (the typed line after the
// prompt, then the answer), ending at an ordinal of 0 or the end of stdin.
// It handles only what the benchmark types: ordinals from 0 up.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const unsigned char* table = nullptr;

int32_t cell(int64_t k) {
  int32_t value;
  std::memcpy(&value, table + 4 * (k - 1), sizeof value);
  return value;
}

}  // namespace

int main() {
  const int fd = open("PRIMES.DAT", O_RDONLY);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || status.st_size < 8) {
    std::perror("PRIMES.DAT");
    return 1;
  }
  table = static_cast<const unsigned char*>(mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0));
  if (table == MAP_FAILED) {
    std::perror("PRIMES.DAT");
    return 1;
  }
  const int32_t count = cell(1);
  const int32_t highest = cell(count);
  std::printf("Highest stored prime = %12d  No. %9d\n", highest, count);
  std::printf("Maximum number tested  %23lld\n\n", static_cast<long long>(highest) * highest);
  char line[64];
  for (;;) {
    const bool typed = std::fgets(line, sizeof line, stdin) != nullptr;
    if (!typed) line[0] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    const long long ordinal = std::atoll(line);
    std::printf(line[0] ? "Ref.  Number  %s\n" : "Ref.  Number\n", line);
    if (ordinal > count) {
      std::printf("Too High\n");
      continue;
    }
    const int32_t prime = ordinal >= 2 ? cell(ordinal) : ordinal == 1 ? 2 : count;
    std::printf("%13lldth Prime = %14d\n", ordinal, prime);
    if (ordinal == 0) return 0;
  }
}
