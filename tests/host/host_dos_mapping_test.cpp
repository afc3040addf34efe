// Resident files on the host: a file open for reading is served from a
// shared mapping that follows the file on disk. Another program grows the
// file (a read past the mapped end sees the new bytes) or cuts it short (a
// read of the lost bytes is a short read, not a crash), and a program
// reading the table through its channel sees both. A fault outside the
// mappings still ends the process.
#include "runtime/host/host_dos_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/host/host_dos.h"
#include "tests/runtime/file_machines.h"

namespace {

using file_test::cells;
using file_test::TempDir;
using file_test::write_host_file;

// Three pages and a bit of distinct 4-byte cells: cell k holds k.
constexpr int32_t cell_count = 3000;

std::string counting_cells(int32_t count, int32_t first_value = 1) {
  std::string bytes;
  for (int32_t k = 0; k < count; ++k) bytes += cells({first_value + k});
  return bytes;
}

// The value of the 4-byte cell `bytes`.
int32_t cell_value(const uint8_t (&bytes)[4]) {
  return rt::decode_int32(std::string_view(reinterpret_cast<const char*>(bytes), 4));
}

// Another program changes `table` under a reader: `read` reads cell 2500,
// the file is cut to two cells and `read` reads cells 2500 and 2, then the
// file is written whole again with cell k holding 6999 + k and `read` reads
// cell 2500.
void shrink_and_grow(const std::string& table, const std::function<void(int32_t)>& read) {
  read(2500);
  truncate(table.c_str(), 8);
  read(2500);
  read(2);
  write_host_file(table, counting_cells(cell_count, 7000));
  read(2500);
}

class ResidentFiles : public ::testing::Test {
 protected:
  // Moves the pointer to `offset` and reads a cell through the DOS calls.
  std::pair<uint16_t, int32_t> read_cell(pc::DosHandle handle, uint32_t offset) {
    EXPECT_TRUE(dos->seek(handle, static_cast<int32_t>(offset), pc::SeekOrigin::start).ok());
    uint8_t bytes[4] = {};
    const pc::DosResult<uint16_t> count = dos->read(handle, bytes);
    EXPECT_TRUE(count.ok());
    return {count.value, cell_value(bytes)};
  }

  TempDir dir;
  std::unique_ptr<pc::Dos> dos = host::make_host_dos(dir.path());
  const std::string table = dir / "PRIMES.DAT";
};

TEST_F(ResidentFiles, AFileOpenForReadingIsResidentAndAWriteOnlyOneIsNot) {
  write_host_file(table, counting_cells(cell_count));
  const pc::DosHandle reader = dos->open("PRIMES.DAT", pc::Access::read_only).value;
  const pc::DosHandle writer = dos->open("PRIMES.DAT", pc::Access::write_only).value;
  pc::ResidentFile* resident = dos->resident_file(reader);
  ASSERT_NE(resident, nullptr);
  EXPECT_EQ(resident->length.load(), 4u * cell_count);
  EXPECT_EQ(dos->resident_file(writer), nullptr);
  uint8_t bytes[4];
  ASSERT_TRUE(pc::read_resident(*resident, 4 * 41, bytes));
  EXPECT_EQ(cell_value(bytes), 42);
  // The resident read moved the handle's pointer like a read would.
  EXPECT_EQ(dos->seek(reader, 0, pc::SeekOrigin::current).value, 4u * 42);
  dos->close(reader);
  dos->close(writer);
}

TEST_F(ResidentFiles, AReadPastTheMappedEndSeesTheFileGrow) {
  write_host_file(table, counting_cells(10));
  const pc::DosHandle handle = dos->open("PRIMES.DAT", pc::Access::read_only).value;
  uint8_t bytes[4];
  EXPECT_FALSE(pc::read_resident(*dos->resident_file(handle), 4 * 2000, bytes));
  write_host_file(table, counting_cells(cell_count));  // another program writes more
  EXPECT_EQ(read_cell(handle, 4 * 1999), (std::pair<uint16_t, int32_t>{4, 2000}));
  // The read through DOS renewed the mapping: the new bytes are resident.
  EXPECT_TRUE(pc::read_resident(*dos->resident_file(handle), 4 * 2999, bytes));
  dos->close(handle);
}

TEST_F(ResidentFiles, AFileCutShortUnderTheMappingReadsShortInsteadOfCrashing) {
  write_host_file(table, counting_cells(cell_count));
  const pc::DosHandle handle = dos->open("PRIMES.DAT", pc::Access::read_only).value;
  pc::ResidentFile& resident = *dos->resident_file(handle);
  uint8_t bytes[4];
  ASSERT_TRUE(pc::read_resident(resident, 4 * 2500, bytes));
  ASSERT_EQ(truncate(table.c_str(), 100), 0);  // another program cuts the file
  // The lost page faults inside the copy; the read is refused and made again.
  EXPECT_FALSE(pc::read_resident(resident, 4 * 2500, bytes));
  EXPECT_EQ(read_cell(handle, 4 * 2500), (std::pair<uint16_t, int32_t>{0, 0}));
  EXPECT_EQ(read_cell(handle, 4 * 5), (std::pair<uint16_t, int32_t>{4, 6}));
  EXPECT_EQ(resident.length.load(), 100u);
  // The file grows back with other cells: the renewed mapping shows them, not zeros.
  write_host_file(table, counting_cells(cell_count, 1000000));
  EXPECT_EQ(read_cell(handle, 4 * 2500), (std::pair<uint16_t, int32_t>{4, 1002500}));
  EXPECT_TRUE(pc::read_resident(resident, 4 * 2600, bytes));
  EXPECT_EQ(cell_value(bytes), 1002600);
  dos->close(handle);
}

TEST(ResidentTable, AProgramReadingTheTableSeesItShrinkAndGrow) {
  file_test::HostFileMachine disk;
  disk.put_file("PRIMES.DAT", counting_cells(cell_count));
  const std::string table = disk.dir / "PRIMES.DAT";
  std::vector<int32_t> values;
  std::vector<int16_t> ends;
  const int status = disk.run([&] {
    rt::FieldVariable field;
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::bind_field(1, 4, field);
    auto read = [&](int32_t record) {
      rt::read_record(1, record);
      values.push_back(rt::decode_int32(field));
      ends.push_back(rt::at_end(1));
    };
    shrink_and_grow(table, read);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(values, (std::vector<int32_t>{2500, 0, 2, 9499}));
  EXPECT_EQ(ends, (std::vector<int16_t>{0, -1, 0, 0}));
}

TEST(ResidentTable, ByteReadsOnTwoChannelsSeeTheFileShrinkAndGrowAndKeepTheirOwnState) {
  file_test::HostFileMachine disk;
  disk.put_file("PRIMES.DAT", counting_cells(cell_count));
  const std::string table = disk.dir / "PRIMES.DAT";
  // Each read alternates between a binary channel 1 and a random channel 2
  // on the same file: the value, the end test of each channel and the
  // binary channel's end test are recorded.
  std::vector<std::array<int32_t, 4>> seen;
  const int status = disk.run([&] {
    rt::FieldVariable field;
    rt::open_file("b", 1, "PRIMES.DAT", 0);
    rt::open_file("r", 2, "PRIMES.DAT", 4);
    rt::bind_field(2, 4, field);
    auto read = [&](int32_t cell) {
      int32_t by_position = -1;
      rt::read_at(1, 4 * (cell - 1), by_position);
      const int16_t binary_end = rt::at_end(1);
      rt::read_record(2, cell);
      seen.push_back({by_position, binary_end, rt::decode_int32(field), rt::at_end(2)});
    };
    shrink_and_grow(table, read);
    read(cell_count + 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::array<int32_t, 4>>{
                      {2500, 0, 2500, 0}, {0, -1, 0, -1}, {2, 0, 2, 0}, {9499, 0, 9499, 0}, {0, -1, 0, -1}}));
}

TEST(ResidentTable, RecordNumbersOutsideTheRangeAreRefusedOnAResidentChannel) {
  // Record numbers whose offset does not fit are error 63 (the statement
  // after the read never runs); the highest one that fits reads past the end.
  const struct {
    int32_t record;
    int status;
    int16_t end;
  } cases[] = {{0, 63, 0}, {-1, 63, 0}, {INT32_MIN, 63, 0}, {1073741824, 63, 0}, {INT32_MAX, 63, 0}, {1073741823, 0, -1}};
  for (const auto& c : cases) {
    file_test::HostFileMachine disk;
    disk.put_file("PRIMES.DAT", counting_cells(cell_count));
    int16_t end = 0;
    const int status = disk.run([&] {
      rt::open_file("r", 1, "PRIMES.DAT", 4);
      rt::read_record(1, 2);
      rt::read_record(1, c.record);
      end = rt::at_end(1);
    });
    EXPECT_EQ(status, c.status) << c.record;
    EXPECT_EQ(end, c.end) << c.record;
  }
}

TEST(ResidentTable, WritesReachTheDiskBeforeTheNextStatement) {
  file_test::HostFileMachine disk;
  std::string after_number, after_line;
  disk.run([&] {
    rt::open_file("o", 2, "BIGPRIME.DAT", 128);
    rt::write_number(2, 1000000007);
    after_number = file_test::read_host_file(disk.dir / "BIGPRIME.DAT").value_or("");
    rt::write_line_end(2);
    after_line = file_test::read_host_file(disk.dir / "BIGPRIME.DAT").value_or("");
  });
  EXPECT_EQ(after_number, " 1000000007 ");
  EXPECT_EQ(after_line, " 1000000007 \r\n");
}

TEST(ResidentFilesDeathTest, AFaultOutsideTheMappingsStillEndsTheProcess) {
  TempDir dir;
  write_host_file(dir / "A.DAT", counting_cells(cell_count));
  write_host_file(dir / "OTHER.DAT", counting_cells(cell_count));
  std::unique_ptr<pc::Dos> dos = host::make_host_dos(dir.path());
  const pc::DosHandle handle = dos->open("A.DAT", pc::Access::read_only).value;  // the handler is in place
  EXPECT_DEATH(
      {
        const int fd = open((dir / "OTHER.DAT").c_str(), O_RDONLY);
        auto* bytes = static_cast<volatile const uint8_t*>(mmap(nullptr, 4 * cell_count, PROT_READ, MAP_SHARED, fd, 0));
        if (ftruncate(open((dir / "OTHER.DAT").c_str(), O_RDWR), 0) == 0) std::fprintf(stderr, "%d", bytes[8000]);
      },
      "");
  dos->close(handle);
}

}  // namespace
