// The tables primetable writes, byte for byte: the documented 40-byte
// example, agreement of --below and --count, agreement with an independent
// sieve across the 4 MiB block boundary, and what a failed run leaves.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "tests/tools/primetable_test_support.h"
#include "tools/primetable/error.h"
#include "tools/primetable/table_writer.h"

namespace primetable {
namespace {

using namespace primetable_test;

// Below 30 there are nine odd primes, 3 to 29. The count cell takes the place of 2, so it holds 10
// (0x0A) and counts itself: 10 cells of 4 bytes make the 40 bytes.
TEST(PrimetableWrite, BelowThirtyIsTheFortyByteTable) {
  TempDir dir;
  const TableSummary table = write_table(dir / "PRIMES.DAT", {Bound::below, 30}, {});
  EXPECT_EQ(table.count, 10u);
  EXPECT_EQ(table.highest_prime, 29u);
  const Bytes expected{0x0A, 0, 0, 0, 0x03, 0, 0, 0, 0x05, 0, 0, 0, 0x07, 0, 0, 0, 0x0B, 0, 0, 0,
                       0x0D, 0, 0, 0, 0x11, 0, 0, 0, 0x13, 0, 0, 0, 0x17, 0, 0, 0, 0x1D, 0, 0, 0};
  EXPECT_EQ(read_bytes(dir / "PRIMES.DAT"), expected);
  // The target is the sole entry, so nothing used on the way to it stays beside it.
  EXPECT_EQ(dir.entries(), std::set<std::string>{"PRIMES.DAT"});
}

TEST(PrimetableWrite, BelowAndCountAgree) {
  struct Case {
    uint64_t below;
    uint64_t count;
    uint64_t highest_prime;
  };
  // The limit is exclusive: below 5 and below 4 both end at 3, and 5 first appears below 6. In the
  // same way 7919 is missing below 7919 and is cell 1000 below 7920.
  const Case cases[] = {
      {4, 2, 3},
      {5, 2, 3},
      {6, 3, 5},
      {30, 10, 29},
      {31, 10, 29},
      {32, 11, 31},
      {7919, 999, 7907},
      {7920, 1000, 7919},
      // 2^24: 1077871 cells, more than one 2^20-cell block.
      {16777216, 1077871, 16777213},
  };
  // One directory serves all the cases, so from the second case on each write also replaces a
  // table that is already there.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("below " + std::to_string(c.below));
    const TableSummary below = write_table(dir / "below.dat", {Bound::below, c.below}, {});
    const TableSummary count = write_table(dir / "count.dat", {Bound::count, c.count}, {});
    EXPECT_EQ(below.count, c.count);
    EXPECT_EQ(below.highest_prime, c.highest_prime);
    EXPECT_EQ(count.count, c.count);
    EXPECT_EQ(count.highest_prime, c.highest_prime);
    const Bytes table = read_bytes(dir / "below.dat");
    EXPECT_EQ(table.size(), 4 * c.count);
    EXPECT_TRUE(table == read_bytes(dir / "count.dat"));
  }
}

TEST(PrimetableWrite, MatchesAPlainSieveAcrossBlocks) {
  // The table below 2^24 (1077871 cells) runs past its first block of 2^20 cells.
  for (uint64_t limit : {uint64_t{1000}, uint64_t{1} << 23, uint64_t{1} << 24}) {
    // 2^23 stays within one block of cells, while 2^24 puts 1077871 - 1048576 = 29295 cells into a
    // second one, so a fault in only the 2^24 round points at the crossing.
    SCOPED_TRACE("below " + std::to_string(limit));
    TempDir dir;
    write_table(dir / "PRIMES.DAT", {Bound::below, limit}, {});
    EXPECT_TRUE(read_bytes(dir / "PRIMES.DAT") == cells_to_bytes(reference_cells(limit)));
  }
}

TEST(PrimetableWrite, EveryThreadCountWritesTheSameBytes) {
  // More threads than numbers leaves slices without a prime; 2^24 + 1 gives
  // each of up to 3 slices more than one block of cells.
  for (uint64_t limit : {uint64_t{4}, uint64_t{5}, uint64_t{30}, uint64_t{100}, uint64_t{7920},
                         uint64_t{1} << 20, (uint64_t{1} << 24) + 1}) {
    // The number of cells is also the count to ask for: limit 4 gives {2, 3}, so --count 2 must
    // produce the same bytes. With limits of 4 and up the last cell is a prime, not the count
    // cell, which the checks on back() rely on.
    const std::vector<int64_t> cells = reference_cells(limit);
    const Bytes expected = cells_to_bytes(cells);
    for (unsigned threads : {1u, 2u, 3u, 7u, 16u, 64u}) {
      SCOPED_TRACE("below " + std::to_string(limit) + ", " + std::to_string(threads) + " threads");
      TempDir dir;
      const TableSummary below =
          write_table(dir / "below.dat", {Bound::below, limit}, {}, {threads});
      const TableSummary count =
          write_table(dir / "count.dat", {Bound::count, cells.size()}, {}, {threads});
      EXPECT_EQ(below.count, cells.size());
      EXPECT_EQ(below.highest_prime, static_cast<uint64_t>(cells.back()));
      EXPECT_EQ(count.highest_prime, static_cast<uint64_t>(cells.back()));
      EXPECT_TRUE(read_bytes(dir / "below.dat") == expected);
      EXPECT_TRUE(read_bytes(dir / "count.dat") == expected);
    }
  }
}

TEST(PrimetableWrite, ReportsProgressUpToTheEnd) {
  TempDir dir;
  std::vector<double> reported;
  write_table(dir / "PRIMES.DAT", {Bound::count, 3'000'000},
              [&](double fraction) { reported.push_back(fraction); });
  // An ASSERT, since front() and back() below are undefined on an empty vector. The sorted check
  // lets a fraction repeat but not fall.
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_GT(reported.front(), 0.0);
  EXPECT_LE(reported.back(), 1.0);
}

// Lowers the file size limit of this process for its lifetime.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
  // process could not raise it again and the destructor could then not restore the old value. The
  // limit holds for the whole process, so every thread is under it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_;
};

TEST(PrimetableWrite, FailedRunKeepsTheOldTableAndLeavesNoTemporaryFile) {
  TempDir dir;
  const Bytes old_table = cells_to_bytes(reference_cells(30));
  write_bytes(dir / "PRIMES.DAT", old_table);
  {
    // 64 KiB: the 400 kB table does not fit; the room for it is refused up front.
    FileSizeLimit limit(64 * 1024);
    // 100,000 cells need 400,000 bytes against the 65,536 allowed. The message must name the
    // target the user gave, not a temporary file. The inner scope ends the lowered limit before
    // the checks that follow.
    EXPECT_TRUE(
        throws_error([&] { write_table(dir / "PRIMES.DAT", {Bound::count, 100'000}, {}); },
                     ExitStatus::failure,
                     "cannot write " + (dir / "PRIMES.DAT") + ": File too large"));
  }
  EXPECT_EQ(dir.entries(), std::set<std::string>{"PRIMES.DAT"});
  EXPECT_TRUE(read_bytes(dir / "PRIMES.DAT") == old_table);
}

// The two paths fail for different reasons: the first has no parent directory to hold a temporary
// file, the second exists but is a directory, which a file cannot replace.
TEST(PrimetableWrite, TargetsThatCannotBeWrittenFailBeforeWriting) {
  TempDir dir;
  std::filesystem::create_directory(dir / "DIR.DAT");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "absent/PRIMES.DAT", "cannot create a temporary file beside " +
                                      (dir / "absent/PRIMES.DAT") + ": No such file or directory"},
      {dir / "DIR.DAT", "cannot write " + (dir / "DIR.DAT") + ": Is a directory"},
  };
  for (const auto& [path, message] : cases) {
    EXPECT_TRUE(throws_error([&] { write_table(path, {Bound::below, 30}, {}); },
                             ExitStatus::failure, message));
  }
  // This also shows that the missing directory "absent" was not created to make room for the
  // table.
  EXPECT_EQ(dir.entries(), std::set<std::string>{"DIR.DAT"});
  EXPECT_TRUE(std::filesystem::is_empty(dir / "DIR.DAT"));
}

// Each value lies one step outside a bound: below 3 holds no odd prime, 2^31 + 1 is just past the
// largest limit, a count of 1 leaves only the count cell, and 105097566 is one more than the
// primes below 2^31. Only the exit status is compared, not the wording.
TEST(PrimetableWrite, RefusesRequestsThatCannotBeTables) {
  const TableRequest refused[] = {{Bound::below, 3},
                                  {Bound::below, (uint64_t{1} << 31) + 1},
                                  {Bound::count, 1},
                                  {Bound::count, 105097566}};
  TempDir dir;
  for (const TableRequest& request : refused) {
    SCOPED_TRACE(request.value);
    EXPECT_TRUE(
        throws_error([&] { write_table(dir / "PRIMES.DAT", request, {}); }, ExitStatus::usage));
  }
  EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace primetable
