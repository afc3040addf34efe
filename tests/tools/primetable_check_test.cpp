// What --check accepts and what it reports: every table the writer makes
// passes; each kind of damage is reported at its cell with its own
// message, written out in full here because the message is the interface.
#include <cstdint>
#include <functional>

#include "tests/tools/primetable_test_support.h"
#include "tools/primetable/error.h"
#include "tools/primetable/table_checker.h"
#include "tools/primetable/table_writer.h"

namespace primetable {
namespace {

using namespace primetable_test;

// Checks check_table against tables made by write_table and against tables damaged on purpose. A
// table is a run of 4-byte cells: cell 1 holds the count, which includes itself, and cell k holds
// the k-th prime, so the count takes the place of the prime 2. Damage is done either to the cell
// values before they become bytes or to the bytes themselves, and the result's fault, cell and
// message are then compared. A path that cannot be read must throw instead of returning a result.
TEST(PrimetableCheck, AcceptsEveryTableTheWriterMakes) {
  // 1048576 = 2^20 cells fill the checker's first read block exactly.
  TempDir dir;
  // 2 is the smallest table, the count and the prime 3. The three counts around 2^20 end one cell
  // before, exactly at and one cell after the block boundary, and 1500000 ends partway through the
  // second block.
  for (uint64_t count : {2, 3, 10, 1000, 1048575, 1048576, 1048577, 1500000}) {
    SCOPED_TRACE("count " + std::to_string(count));
    const TableSummary written = write_table(dir / "PRIMES.DAT", {Bound::count, count}, {});
    const CheckResult result = check_table(dir / "PRIMES.DAT", {});
    EXPECT_EQ(result.fault, Fault::none) << result.message;
    EXPECT_EQ(result.count, count);
    // The expected prime comes from the writer's own summary, so this shows that writer and
    // checker agree.
    EXPECT_EQ(result.highest_prime, written.highest_prime);
    EXPECT_EQ(result.message, "a sound table of " + std::to_string(count) +
                                  " cells, the highest prime " +
                                  std::to_string(written.highest_prime));
  }
}

TEST(PrimetableCheck, ReportsTheFirstFaultWithItsCell) {
  // The table below 7920: cells 1..1000, cell k holding the k-th prime
  // (cell 6 = 13, cell 7 = 17, cell 500 = 3571, cell 501 = 3581, cell 1000 = 7919).
  using Cells = std::vector<int64_t>;
  struct Case {
    const char* damage;
    // Takes the cells by value, so each row damages its own copy and the sound table stays intact
    // for the next one.
    std::function<Bytes(Cells)> make;
    // In the missing_prime rows the cell holds the prime that follows the due one; an earlier
    // prime, a negative number or a composite gives wrong_value.
    Fault fault;
    // Counted from 1, so cell k is c[k - 1] in the lambdas.
    uint64_t cell;
    std::string message;
  };
  const auto as_bytes = [](Cells cells) { return cells_to_bytes(cells); };
  const Case cases[] = {
      {"prime 500 left out, count kept true",
       [&](Cells c) {
         c.erase(c.begin() + 499);
         // Matches the count to the 999 cells left, so that the gap is the only damage.
         c[0] = 999;
         return as_bytes(c);
       },
       Fault::missing_prime, 500, "cell 500: the prime 3571 is missing (the cell holds 3581)"},
      {"cell 2 holds 5",
       [&](Cells c) {
         c.erase(c.begin() + 1);
         c[0] = 999;
         return as_bytes(c);
       },
       Fault::missing_prime, 2, "cell 2: the prime 3 is missing (the cell holds 5)"},
      {"cell 7 repeats cell 6",
       [&](Cells c) {
         // Index 6 is cell 7, due 17; it now holds 13, which is prime but too small to mean that
         // one was skipped.
         c[6] = c[5];
         return as_bytes(c);
       },
       Fault::wrong_value, 7, "cell 7: holds 13, but the prime due there is 17"},
      {"cell 2 holds 2",
       [&](Cells c) {
         // 2 is prime, yet no cell of a sound table below 7920 holds it as a prime record.
         c[1] = 2;
         return as_bytes(c);
       },
       Fault::wrong_value, 2, "cell 2: holds 2, but the prime due there is 3"},
      {"last cell negative",
       [&](Cells c) {
         c[999] = -7919;
         return as_bytes(c);
       },
       Fault::wrong_value, 1000, "cell 1000: holds -7919, but the prime due there is 7919"},
      {"count one short",
       [&](Cells c) {
         c[0] = 999;
         return as_bytes(c);
       },
       Fault::count_mismatch, 1,
       "cell 1: the count record says 999, but the file holds 1000 whole cells"},
      {"count negative",
       [&](Cells c) {
         // The message must show -1000, so the count has to be read as a signed number.
         c[0] = -1000;
         return as_bytes(c);
       },
       Fault::count_mismatch, 1,
       "cell 1: the count record says -1000, but the file holds 1000 whole cells"},
      {"two stray bytes at the end",
       [&](Cells c) {
         Bytes bytes = as_bytes(c);
         // 1000 cells take 4000 bytes; two more make 4002, so the file ends 2 bytes into cell
         // 1001. The count record still agrees with the whole cells.
         bytes.push_back(0x1F);
         bytes.push_back(0x1F);
         return bytes;
       },
       Fault::partial_cell, 1001,
       "cell 1001: cut short: the file ends 2 bytes into this cell (its length, 4002, is not a "
       "multiple of 4)"},
      {"cell 10 holds 30, past 29 but not a prime",
       [&](Cells c) {
         // 30 is larger than the due 29 but is not prime, so being larger alone must not be
         // reported as a missing prime.
         c[9] = 30;
         return as_bytes(c);
       },
       Fault::wrong_value, 10, "cell 10: holds 30, but the prime due there is 29"},
      {"a wrong cell before the stray bytes",
       [&](Cells c) {
         // Two faults in one file: the wrong cell 10 comes before the cut cell 1001 and must be
         // the one reported.
         c[9] = 28;
         Bytes bytes = as_bytes(c);
         bytes.push_back(0x1F);
         return bytes;
       },
       Fault::wrong_value, 10, "cell 10: holds 28, but the prime due there is 29"},
      {"empty file", [](Cells) { return Bytes{}; }, Fault::too_short, 1,
       "cell 1: too short: the file holds 0 bytes, not even the count record"},
      {"three bytes",
       [](Cells) {
         return Bytes{1, 0, 0};
       },
       Fault::too_short, 1, "cell 1: too short: the file holds 3 bytes, not even the count record"},
      {"count record alone", [&](Cells) { return as_bytes({1}); }, Fault::too_short, 2,
       "cell 2: too short: the table ends after its count record, with no prime record"},
      {"count record and half a cell", [&](Cells) { return Bytes{1, 0, 0, 0, 3, 0}; },
       Fault::partial_cell, 2,
       "cell 2: cut short: the file ends 2 bytes into this cell (its length, 6, is not a multiple "
       "of 4)"},
  };
  const Cells table = reference_cells(7920);
  // Stops the test here if the size is off, because the lambdas index as far as c[999] without a
  // check.
  ASSERT_EQ(table.size(), 1000u);
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    write_bytes(dir / "PRIMES.DAT", c.make(table));
    const CheckResult result = check_table(dir / "PRIMES.DAT", {});
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.cell, c.cell);
    EXPECT_EQ(result.message, c.message);
  }
}

TEST(PrimetableCheck, FindsAFaultInALaterReadBlock) {
  // Cell 1048577 is the first cell of the second 2^20-cell read block; the 1048577th prime is
  // 16290073.
  TempDir dir;
  // 1100000 cells reach past the first 1048576, so the second block holds cells to damage.
  write_table(dir / "PRIMES.DAT", {Bound::count, 1'100'000}, {});
  Bytes table = read_bytes(dir / "PRIMES.DAT");
  // 16290073 + 16 = 16290089, the next prime.
  table[4 * (1048577 - 1)] += 16;
  write_bytes(dir / "PRIMES.DAT", table);
  const CheckResult result = check_table(dir / "PRIMES.DAT", {});
  EXPECT_EQ(result.fault, Fault::missing_prime);
  EXPECT_EQ(result.message,
            "cell 1048577: the prime 16290073 is missing (the cell holds 16290089)");
}

TEST(PrimetableCheck, FilesThatCannotBeReadAreErrorsNotFaults) {
  TempDir dir;
  // One path names nothing; the other exists but is a directory.
  for (const std::string& path : {dir / "absent.dat", dir.path()}) {
    SCOPED_TRACE(path);
    // No message is given, so only the exit status is pinned here.
    EXPECT_TRUE(throws_error([&] { check_table(path, {}); }, ExitStatus::failure));
  }
}

}  // namespace
}  // namespace primetable
