// File channels on both machines: every row of the failure table, the
// edge cases of the table reads (end mark, zero fill, positions), the mode
// letters and their accesses, append with and without an end-of-file
// marker, the number lines, and the FileTable's bookkeeping. Cases that need
// a failure injected into DOS run on the virtual machine alone.
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "tests/runtime/file_machines.h"

namespace {

using file_test::cells;
using file_test::example_table;
using file_test::FileMachine;
using file_test::MachineKind;
using file_test::OnBothMachines;

// --- the failure table ---

struct FailureCase {
  // Printed with a failed expectation, since every row runs inside one test and the test name
  // alone cannot tell them apart.
  const char* condition;
  // Runs on the new machine before the program starts, so the files and devices it puts are there
  // when the body opens them.
  std::function<void(FileMachine&)> setup;
  // Gets no machine argument: the runtime calls in it act on whichever machine runs it, so one row
  // serves both kinds.
  std::function<void()> body;
  // The run-time error number that run() should return, or 0 where the body should reach its end.
  int expected;
};

void no_setup(FileMachine&) {}
// Puts 40 bytes: ten cells of four bytes, first the count 10, then nine primes.
void with_table(FileMachine& disk) { disk.put_file("PRIMES.DAT", example_table()); }

// These stand at namespace scope because the row bodies capture nothing and can name only
// variables with static storage. The rows share them, so a row must not rely on what a field holds
// when its body starts.
rt::FieldVariable field_a, field_b;

// Several rows sit on a limit. Record 1073741824 of 4 bytes gives a product of 4294967296, which
// is 2^32, and fails with 63; record 1073741823 gives 4294967292 and passes, as the rows expecting
// 0 show. In the same way 536870912 times 8 is 2^32. Text is measured as rendered: 12345 becomes 7
// characters with its two spaces, too many for a 4-byte record. A 2-byte record takes one line end
// and refuses the second.
const std::vector<FailureCase>& failure_cases() {
  using namespace rt;
  // Built on the first call and kept, so the tests for both machines walk the same rows.
  static const std::vector<FailureCase> cases = {
      {"empty mode string", no_setup, [] { open_file("", 1, "A.DAT", 4); }, 54},
      {"unknown mode letter", no_setup, [] { open_file("X", 1, "A.DAT", 4); }, 54},
      {"unknown lower-case mode letter", no_setup, [] { open_file("z", 1, "A.DAT", 4); }, 54},
      {"empty file name", no_setup, [] { open_file("r", 1, "", 4); }, 64},
      {"file name with *", no_setup, [] { open_file("r", 1, "*.DAT", 4); }, 64},
      {"file name with ?", no_setup, [] { open_file("r", 1, "A?.DAT", 4); }, 64},
      {"channel already open", no_setup, [] { open_file("r", 1, "A.DAT", 4); open_file("b", 1, "B.DAT", 1); }, 55},
      {"record length 0", no_setup, [] { open_file("r", 1, "A.DAT", 0); }, 5},
      {"record length -1 in input mode", with_table, [] { open_file("i", 1, "PRIMES.DAT", -1); }, 5},
      {"input mode on a missing file", no_setup, [] { open_file("I", 1, "MISSING.DAT", 4); }, 53},
      {"append mode on a character device", [](FileMachine& d) { d.put_device("NUL"); },
       [] { open_file("a", 2, "NUL", 1); }, 54},
      {"bind on a channel not open", no_setup, [] { bind_field(3, 4, field_a); }, 52},
      {"read_record on a channel not open", no_setup, [] { read_record(3, 1); }, 52},
      {"read_at on a channel not open", no_setup, [] { int32 v = 0; read_at(3, 0, v); }, 52},
      {"at_end on a channel not open", no_setup, [] { at_end(3); }, 52},
      {"write_number on a channel not open", no_setup, [] { write_number(3, 1); }, 52},
      {"write_line_end on a channel not open", no_setup, [] { write_line_end(3); }, 52},
      {"negative field width", with_table, [] { open_file("r", 1, "PRIMES.DAT", 4); bind_field(1, -1, field_a); }, 5},
      {"fields wider than the record", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 4); bind_fields(1, {{3, field_a}, {2, field_b}}); }, 50},
      {"record read on a binary channel", with_table, [] { open_file("b", 1, "PRIMES.DAT", 4); read_record(1, 1); }, 54},
      {"record read on an output channel", no_setup, [] { open_file("o", 2, "OUT.DAT", 1); read_record(2, 1); }, 54},
      {"read_at on an append channel", no_setup, [] { open_file("a", 2, "OUT.DAT", 1); int32 v; read_at(2, 0, v); }, 54},
      {"read_at on an input channel", with_table, [] { open_file("i", 1, "PRIMES.DAT", 4); int32 v; read_at(1, 0, v); }, 54},
      {"record number on a device", [](FileMachine& d) { d.put_device("NUL"); },
       [] { open_file("r", 1, "NUL", 4); read_record(1, 1); }, 54},
      {"byte position on a device", [](FileMachine& d) { d.put_device("NUL"); },
       [] { open_file("b", 1, "NUL", 1); int32 v; read_at(1, 0, v); }, 54},
      {"record number 0", with_table, [] { open_file("r", 1, "PRIMES.DAT", 4); read_record(1, 0); }, 63},
      {"record number -1", with_table, [] { open_file("r", 1, "PRIMES.DAT", 4); read_record(1, -1); }, 63},
      {"record 1073741824 of 4 bytes", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 4); read_record(1, 1073741824); }, 63},
      {"record 536870912 of 8 bytes", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 8); read_record(1, 536870912); }, 63},
      {"binary position -4", with_table, [] { open_file("b", 1, "PRIMES.DAT", 128); int32 v; read_at(1, -4, v); }, 63},
      {"transfer larger than the record", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 2); int32 v; read_at(1, 1, v); }, 59},
      {"end test on an output channel", no_setup, [] { open_file("o", 2, "OUT.DAT", 1); at_end(2); }, 54},
      {"end test on an append channel", no_setup, [] { open_file("a", 2, "OUT.DAT", 1); at_end(2); }, 54},
      {"write_number on a binary channel", no_setup, [] { open_file("b", 2, "OUT.DAT", 1); write_number(2, 1); }, 54},
      {"write_line_end on an input channel", with_table,
       [] { open_file("i", 1, "PRIMES.DAT", 4); write_line_end(1); }, 54},
      {"text past the record buffer", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 4); write_number(1, 12345); }, 50},
      {"line end past the record buffer", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 2); write_line_end(1); write_line_end(1); }, 50},
      {"fewer bytes written than asked for", [](FileMachine& d) { d.fill_disk_for("FULL.DAT"); },
       [] { open_file("o", 2, "FULL.DAT", 1); write_number(2, 7); }, 61},
      {"fewer than 4 bytes to decode_int32", no_setup, [] { decode_int32("abc"); }, 5},
      {"a directory opened as a file (access denied)", [](FileMachine& d) { d.put_directory("PRIMES.DAT"); },
       [] { open_file("r", 1, "PRIMES.DAT", 4); }, 75},
      // The edges that must not fail.
      {"record 1073741823 of 4 bytes reads past the end", with_table,
       [] { open_file("r", 1, "PRIMES.DAT", 4); read_record(1, 1073741823); }, 0},
      {"record length 0 in binary mode is replaced by 1", with_table, [] { open_file("B", 1, "PRIMES.DAT", 0); }, 0},
      {"binary position 0", with_table, [] { open_file("b", 1, "PRIMES.DAT", 1); int32 v; read_at(1, 0, v); }, 0},
  };
  return cases;
}

// Adds nothing to the fixture; a type of its own gives the table its own suite name and its own
// instantiation below.
class FailureTable : public OnBothMachines {};

// A raised error ends the body, so each row needs a run of its own. The machine that the fixture
// made in SetUp stays unused here.
TEST_P(FailureTable, EveryRowRaisesItsCode) {
  for (const FailureCase& c : failure_cases()) {
    // A new machine for each row keeps files apart: OUT.DAT or a directory called PRIMES.DAT from
    // one row would otherwise change the outcome of a later one.
    std::unique_ptr<FileMachine> machine = file_test::make_file_machine(GetParam());
    c.setup(*machine);
    EXPECT_EQ(machine->run(c.body), c.expected) << c.condition;
  }
}

// Creates one test per machine, with kind_name as the suffix:
// Machines/FailureTable.EveryRowRaisesItsCode/Virtual and the same ending in /Host.
INSTANTIATE_TEST_SUITE_P(Machines, FailureTable,
                         ::testing::Values(MachineKind::virtual_machine, MachineKind::host_machine),
                         file_test::kind_name);

// --- the table reads ---

class ChannelTest : public OnBothMachines {};

INSTANTIATE_TEST_SUITE_P(Machines, ChannelTest,
                         ::testing::Values(MachineKind::virtual_machine, MachineKind::host_machine),
                         file_test::kind_name);

// The three variables start at values the test does not expect (-1, 1 and 0), so a body that stops
// early cannot pass by accident.
TEST_P(ChannelTest, AMissingTableIsCreatedEmptyAndItsFirstRecordReadsAsZeros) {
  int32_t count = -1;
  int16_t end_before = 1, end_after = 0;
  EXPECT_EQ(run([&] {
              rt::FieldVariable field;
              rt::open_file("r", 1, "PRIMES.DAT", 4);
              rt::bind_field(1, 4, field);
              // The file is empty already, yet the mark is still clear: in random mode it is the
              // read that sets it, not the open.
              end_before = rt::at_end(1);
              rt::read_record(1, 1);
              count = rt::decode_int32(field);
              end_after = rt::at_end(1);
            }),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(end_before, 0);
  EXPECT_EQ(end_after, -1);
  // An empty string differs from no value here: the file must exist, and reading record 1 must not
  // have made it any longer.
  EXPECT_EQ(disk->contents("PRIMES.DAT"), "");
}

// There is one more end mark than there are values, because the first is taken before any read.
// Record 10 covers bytes 36 to 39 and takes the last byte without setting the mark. Record 11
// starts at byte 40, gets nothing, reads as 0 and sets it. Record 3 then gives 5 and clears it
// again, so the mark describes the latest read only.
TEST_P(ChannelTest, TheEndMarkFollowsTheLastReadOfTheExampleTable) {
  disk->put_file("PRIMES.DAT", example_table());
  std::vector<int32_t> values;
  std::vector<int16_t> ends;
  run([&] {
    rt::FieldVariable field;
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::bind_field(1, 4, field);
    ends.push_back(rt::at_end(1));
    for (int32_t record : {1, 10, 11, 3}) {
      rt::read_record(1, record);
      values.push_back(rt::decode_int32(field));
      ends.push_back(rt::at_end(1));
    }
  });
  EXPECT_EQ(values, (std::vector<int32_t>{10, 29, 0, 5}));
  EXPECT_EQ(ends, (std::vector<int16_t>{0, 0, 0, -1, 0}));
}

// Repeats the reads of the test before through a HeldChannel and expects the same values and
// marks, then closes the channel underneath it and reopens the number on another file.
TEST_P(ChannelTest, AHeldChannelReadsAndEndsAsItsNumberDoesAndFollowsAReopen) {
  disk->put_file("PRIMES.DAT", example_table());
  disk->put_file("OTHER.DAT", cells({7, 8}));
  std::vector<int32_t> values;
  std::vector<int16_t> ends;
  std::vector<int32_t> by_buffer;
  run([&] {
    // A channel held on its own is its own holder.
    rt::FieldVariable field, other;
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::bind_field(1, 4, field);
    // Bound to the same four bytes but not handed to the held channel, so decoding it checks a
    // field that the holder was not given.
    rt::bind_field(1, 4, other);
    rt::HeldChannel held(1, field);
    ends.push_back(rt::at_end(held, held));
    for (int32_t record : {1, 10, 11, 3}) {
      rt::read_record(held, held, record);
      values.push_back(rt::decode_int32(held, held, field));
      by_buffer.push_back(rt::decode_int32(held, held, other));
      ends.push_back(rt::at_end(held, held));
    }
    // After this the number 1 is free again. The order that follows matters: open, bind the field
    // anew, and only then take_back, so that the held channel picks up the channel now open under
    // its number.
    rt::close_all_channels();
    rt::open_file("r", 1, "OTHER.DAT", 4);
    rt::bind_field(1, 4, field);
    held.take_back();
    // Record 2 of OTHER.DAT is bytes 4 to 7, the last of its 8 bytes: the value is 8 and the end
    // mark stays clear.
    rt::read_record(held, held, 2);
    values.push_back(rt::decode_int32(held, held, field));
    ends.push_back(rt::at_end(held, held));
  });
  EXPECT_EQ(values, (std::vector<int32_t>{10, 29, 0, 5, 8}));
  EXPECT_EQ(by_buffer, (std::vector<int32_t>{10, 29, 0, 5}));
  EXPECT_EQ(ends, (std::vector<int16_t>{0, 0, 0, -1, 0, 0}));
}

// Follows the end mark as it passes between the channel and its holder. It goes in set (-1), is
// cleared by the held read of record 3 (0), is seen clear through the number after write_back (0),
// and comes back set after a numbered read past the end and take_back (-1).
TEST_P(ChannelTest, AHeldChannelLeavesTheChannelAsItsLastReadWhenItWritesBack) {
  disk->put_file("PRIMES.DAT", example_table());
  std::vector<int16_t> ends;
  run([&] {
    rt::FieldVariable field;
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::bind_field(1, 4, field);
    rt::read_record(1, 11);  // past the end: the mark is set
    // Made after the read past the end, so it has to start with the mark that the channel already
    // carries.
    rt::HeldChannel held(1, field);
    ends.push_back(rt::at_end(held, held));
    rt::read_record(held, held, 3);
    ends.push_back(rt::at_end(held, held));
    // Must come before the next call by number, which is to see the state the held read left
    // behind.
    held.write_back();
    ends.push_back(rt::at_end(1));
    rt::read_record(1, 11);
    // The read just above went through the number, so the holder has to fetch the channel's state
    // again before it is asked for the mark.
    held.take_back();
    ends.push_back(rt::at_end(held, held));
  });
  EXPECT_EQ(ends, (std::vector<int16_t>{-1, 0, 0, -1}));
}

// The expected code 52 is the one the numbered calls give for channel 3 in the failure table. The
// read and the end test need separate runs, because the first error ends its body.
TEST_P(ChannelTest, AHeldChannelThatIsNotOpenTakesTheFullChecks) {
  int read_error = 0, end_error = 0;
  read_error = run([] {
    rt::FieldVariable field;
    rt::HeldChannel held(3, field);
    rt::read_record(held, held, 1);
  });
  end_error = run([] {
    rt::FieldVariable field;
    rt::HeldChannel held(3, field);
    rt::at_end(held, held);
  });
  EXPECT_EQ(read_error, 52);
  EXPECT_EQ(end_error, 52);
}

// The file is 02 00 00 00 34 12. Record 2 starts at byte 4 and finds only 34 12; with two zero
// bytes added that is 0x00001234. A partly filled record still counts as reaching the end, so the
// mark is set although data came back.
TEST_P(ChannelTest, AShortRecordKeepsItsBytesAndZeroFillsTheRest) {
  // Six bytes whose first cell says 2: cell 2 holds two stored bytes.
  disk->put_file("PRIMES.DAT", cells({2}) + std::string("\x34\x12", 2));
  int32_t cell = 0;
  int16_t end = 0;
  run([&] {
    rt::FieldVariable field;
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::bind_field(1, 4, field);
    rt::read_record(1, 2);
    cell = rt::decode_int32(field);
    end = rt::at_end(1);
  });
  EXPECT_EQ(cell, 0x1234);
  EXPECT_EQ(end, -1);
}

// The byte at offset n holds n + 1, so a value shows where it was read: position 36 gives 25 26 27
// 28 in hexadecimal, which is 0x28272625 with the lowest byte first. Positions count from 0,
// unlike record numbers, which start at 1.
TEST_P(ChannelTest, ReadAtReadsLittleEndianAtByteOffsetsAndZeroFillsPastTheEnd) {
  std::string bytes;
  for (int i = 1; i <= 40; ++i) bytes += static_cast<char>(i);
  disk->put_file("PRIMES.DAT", bytes);
  struct Read {
    int32_t position;
    int32_t value;
    int16_t end;
    // The channel's own position after the read. It moves by the bytes really read, not by the
    // four asked for: from 38 it goes to 40, and from 1 to 5.
    int32_t position_after;
  };
  std::vector<Read> reads;
  run([&] {
    rt::open_file("b", 1, "PRIMES.DAT", 128);
    for (int32_t position : {0, 36, 38, 40, 1}) {
      // Starts with all bits set, so a byte that the zero fill missed would show in the result.
      int32_t value = -1;
      rt::read_at(1, position, value);
      reads.push_back({position, value, rt::at_end(1), rt::file_table().find(1)->position});
    }
  });
  // Stops the test here if the body ended early; the lines below index the vector without a check.
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[0].value, 0x04030201);
  EXPECT_EQ(reads[1].value, 0x28272625);
  EXPECT_EQ(reads[1].end, 0);
  EXPECT_EQ(reads[2].value, 0x2827);  // the two last bytes, then two zero bytes
  EXPECT_EQ(reads[2].end, -1);
  EXPECT_EQ(reads[2].position_after, 40);
  EXPECT_EQ(reads[3].value, 0);
  EXPECT_EQ(reads[3].end, -1);
  EXPECT_EQ(reads[4].value, 0x05040302);
  EXPECT_EQ(reads[4].end, 0);
  EXPECT_EQ(reads[4].position_after, 5);
}

// On a random channel the second argument is a record number. Record 10 holds 29. Record 3 holds
// 05 00 00 00, of which the two-byte span takes the first half, so a transfer may be shorter than
// the record.
TEST_P(ChannelTest, ReadAtOnARandomChannelReadsPartOfANumberedRecord) {
  disk->put_file("PRIMES.DAT", example_table());
  int32_t value = 0;
  uint8_t two[2] = {};
  run([&] {
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::read_at(1, 10, value);
    rt::read_at(1, 3, std::span<uint8_t>(two));
  });
  EXPECT_EQ(value, 29);
  EXPECT_EQ(two[0], 5);
  EXPECT_EQ(two[1], 0);
}

// The modes that only need to read fall back to read-only access, while append and output need to
// write and fail with 75. The closing check on the contents matters most for output mode, which
// must be refused before it empties the file.
TEST_P(ChannelTest, AReadOnlyTableOpensForReadingButNotForAppendOrOutput) {
  disk->put_file("PRIMES.DAT", example_table());
  disk->make_read_only("PRIMES.DAT");
  for (const char* mode : {"r", "b"}) {
    // Starts at the access that must not be granted, so the check below fails unless the open
    // really reported read-only.
    pc::Access access = pc::Access::read_write;
    int32_t count = 0;
    EXPECT_EQ(run([&] {
                rt::open_file(mode, 1, "PRIMES.DAT", 4);
                access = rt::file_table().find(1)->access;
                // Both positions name the first cell, the count 10: records are numbered from 1,
                // bytes from 0.
                rt::read_at(1, mode[0] == 'r' ? 1 : 0, count);
              }),
              0)
        << mode;
    EXPECT_EQ(access, pc::Access::read_only) << mode;
    EXPECT_EQ(count, 10) << mode;
  }
  EXPECT_EQ(run([] { rt::open_file("a", 2, "PRIMES.DAT", 1); }), 75);
  EXPECT_EQ(run([] { rt::open_file("o", 2, "PRIMES.DAT", 1); }), 75);
  EXPECT_EQ(disk->contents("PRIMES.DAT"), example_table());
}

// The open alone empties the file, so a program that stops right after it has already lost the old
// contents.
TEST_P(ChannelTest, OutputModeEmptiesAnExistingFileEvenWithNothingWritten) {
  disk->put_file("BIGPRIME.DAT", " 7 \r\n 11 \r\n");
  EXPECT_EQ(run([] { rt::open_file("o", 2, "bigprime.dat", 128); }), 0);
  EXPECT_EQ(disk->contents("BIGPRIME.DAT"), "");
}

// The number is rendered as a space, ten digits and a space, 12 bytes, and the line end adds 2.
// The 5 bytes already in the file bring the position to 19, so an append channel counts from the
// start of the file.
TEST_P(ChannelTest, WriteNumberAndLineEndAddFourteenBytesForATenDigitPrime) {
  disk->put_file("BIGPRIME.DAT", " 7 \r\n");
  int32_t position = 0;
  run([&] {
    rt::open_file("a", 2, "bigprime.dat", 128);
    rt::write_number(2, 1000000007);
    rt::write_line_end(2);
    // Read inside the body, because the channels are closed when the run ends.
    position = rt::file_table().find(2)->position;
  });
  EXPECT_EQ(disk->contents("BIGPRIME.DAT"), " 7 \r\n 1000000007 \r\n");
  EXPECT_EQ(position, 5 + 14);
}

// A number that is not negative gets a leading space, a negative one has its minus sign there, and
// both end in a space. 4294967311 is 2^32 + 15 and must come out in full, so the value cannot pass
// through a 32-bit integer on its way.
TEST_P(ChannelTest, NumbersAreWrittenInThePlainRendering) {
  run([] {
    rt::open_file("o", 2, "OUT.DAT", 1);
    for (rt::float80 value : {0.0L, -5.0L, 1e16L, 4294967311.0L}) {
      rt::write_number(2, value);
      rt::write_line_end(2);
    }
  });
  EXPECT_EQ(disk->contents("OUT.DAT"), " 0 \r\n-5 \r\n 1E+16 \r\n 4294967311 \r\n");
}

// The rows fix the size of the window that is scanned for the marker, the byte 1A, and which
// marker wins when there are several. The text is compared whole, so both the place of the new
// line and the cut behind it are checked.
TEST_P(ChannelTest, AppendStartsAtTheFirstMarkerInTheLast256BytesAndCutsTheFileThere) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // With the marker in front this makes 300 bytes. The scan starts at 300 - 256 = 44 and passes
  // the marker by.
  const std::string far_text(299, 'x');
  // With the marker in front this makes exactly 256 bytes, so the scan starts at offset 0, on the
  // marker itself.
  const std::string near_text(255, 'y');
  // Literals are split after \x1A because a hexadecimal escape takes in as many hex digits as
  // follow: written together, \x1A and B would be read as one escape.
  const std::vector<Case> cases = {
      {"no marker: at the end", "AB\r\n", "AB\r\n 7 \r\n"},
      {"an empty file", "", " 7 \r\n"},
      {"a marker at the end is replaced", "AB\r\n\x1A", "AB\r\n 7 \r\n"},
      // What followed the marker must not stay behind the new line.
      {"text after the marker is cut off", "AB\r\n\x1A" "left over after the marker", "AB\r\n 7 \r\n"},
      {"the first of two markers", "A\x1A" "B\x1A", "A 7 \r\n"},
      {"a marker 256 bytes before the end is seen", "\x1A" + near_text, " 7 \r\n"},
      {"a marker 300 bytes before the end is not", "\x1A" + far_text, "\x1A" + far_text + " 7 \r\n"},
      // The scan starts at L - 256: in a 257-byte file, at offset 1.
      {"a marker 257 bytes before the end is not", "\x1A" + std::string(256, 'z'),
       "\x1A" + std::string(256, 'z') + " 7 \r\n"},
      {"a marker at offset 1 of a 257-byte file is", "z\x1A" + std::string(255, 'z'), "z 7 \r\n"},
  };
  for (const Case& c : cases) {
    // Appending changes the file, so each row gets a disk of its own.
    std::unique_ptr<FileMachine> machine = file_test::make_file_machine(GetParam());
    machine->put_file("BIGPRIME.DAT", c.before);
    EXPECT_EQ(machine->run([] {
                rt::open_file("a", 2, "bigprime.dat", 128);
                rt::write_number(2, 7);
                rt::write_line_end(2);
              }),
              0)
        << c.what;
    EXPECT_EQ(machine->contents("BIGPRIME.DAT"), c.after) << c.what;
  }
}

// The cut belongs to the open and not to the first write. The length 8 counts four bytes of text,
// the marker and the three letters behind it; the first four remain.
TEST_P(ChannelTest, TheMarkerIsCutOffEvenWhenNothingIsAppended) {
  disk->put_file("BIGPRIME.DAT", std::string("AB\r\n\x1A" "old", 8));
  run([] { rt::open_file("a", 2, "BIGPRIME.DAT", 1); });
  EXPECT_EQ(disk->contents("BIGPRIME.DAT"), "AB\r\n");
}

// Channel 1 is opened while the file has 40 bytes, and channel 2 then cuts it to 2. The read at 20
// must find nothing, fill with zeros and set the mark, which would fail if a channel trusted a
// length remembered from its open.
TEST_P(ChannelTest, ACutThroughOneChannelIsAShortReadOnAnotherOfTheSameFile) {
  disk->put_file("X.DAT", std::string("AB\x1A") + std::string(37, 'x'));
  rt::int32 value = -1;
  rt::int16 end_mark = 0;
  run([&] {
    rt::open_file("b", 1, "X.DAT", 1);
    rt::open_file("a", 2, "X.DAT", 1);  // cuts the file at the marker, offset 2
    rt::read_at(1, 20, value);
    end_mark = rt::at_end(1);
  });
  EXPECT_EQ(value, 0);
  EXPECT_EQ(end_mark, -1);
}

// Only the first letter counts, in either case, so rXYZ is random mode. Each row asks for record
// length 4: random and input keep it, while binary, append and output use 1 instead.
TEST_P(ChannelTest, EachModeLetterGivesItsFlagsRecordLengthAndAccess) {
  struct Case {
    const char* mode;
    // The value expected in the channel's mode field. Append, output and input share the bit 0x80;
    // random and binary do not have it.
    uint8_t flags;
    int16_t record_length;
    pc::Access access;
  };
  const std::vector<Case> cases = {
      {"R", 0x04, 4, pc::Access::read_write},     {"random", 0x04, 4, pc::Access::read_write},
      {"rXYZ", 0x04, 4, pc::Access::read_write},  {"b", 0x20, 1, pc::Access::read_write},
      {"BINARY", 0x20, 1, pc::Access::read_write}, {"a", 0x88, 1, pc::Access::read_write},
      {"O", 0x82, 1, pc::Access::write_only},     {"input", 0x81, 4, pc::Access::read_only},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FileMachine> machine = file_test::make_file_machine(GetParam());
    machine->put_file("PRIMES.DAT", example_table());
    rt::Channel seen;
    EXPECT_EQ(machine->run([&] {
                rt::open_file(c.mode, 1, "PRIMES.DAT", 4);
                // Copies the channel while it is open, since the run closes it before the checks
                // below. Only the copy's plain values are compared; its link to other channels is
                // not followed.
                seen = *rt::file_table().find(1);
              }),
              0)
        << c.mode;
    EXPECT_EQ(seen.mode, c.flags) << c.mode;
    EXPECT_EQ(seen.record_length, c.record_length) << c.mode;
    EXPECT_EQ(seen.access, c.access) << c.mode;
    EXPECT_EQ(seen.kind, rt::ChannelKind::disk_file) << c.mode;
    EXPECT_EQ(seen.number, 1) << c.mode;
    EXPECT_FALSE(seen.end_of_file) << c.mode;
  }
}

// The kind starts as disk_file, so the open has to change it. Output mode accepts a device, where
// append mode refuses one with 54 in the failure table.
TEST_P(ChannelTest, ADeviceIsACharacterDeviceChannel) {
  disk->put_device("NUL");
  rt::ChannelKind kind = rt::ChannelKind::disk_file;
  EXPECT_EQ(run([&] {
              rt::open_file("o", 2, "NUL", 1);
              kind = rt::file_table().find(2)->kind;
              rt::write_number(2, 1);
            }),
            0);
  EXPECT_EQ(kind, rt::ChannelKind::character_device);
}

// An existing file keeps the spelling it has on the disk, and only a file that is created gets
// upper case. Capitals sort before small letters, which puts BIGPRIME.DAT first in the host
// machine's sorted names.
TEST_P(ChannelTest, NamesAreFoundInAnyCaseAndCreatedInUpperCase) {
  disk->put_file("primes.dat", example_table());
  int32_t count = 0;
  run([&] {
    rt::open_file("b", 1, "Primes.Dat", 1);
    rt::read_at(1, 0, count);
    rt::open_file("o", 2, "bigprime.dat", 1);
  });
  EXPECT_EQ(count, 10);
  EXPECT_EQ(disk->names(), (std::vector<std::string>{"BIGPRIME.DAT", "primes.dat"}));
}

// The list is walked from head through link. Opening 3, 1 and 2 in that order must give 2, 1, 3,
// so a new channel goes in at the front and the numbers play no part.
TEST_P(ChannelTest, TheTableListsTheMostRecentChannelFirst) {
  std::vector<int16_t> order;
  run([&] {
    rt::open_file("o", 3, "C.DAT", 1);
    rt::open_file("o", 1, "A.DAT", 1);
    rt::open_file("o", 2, "B.DAT", 1);
    for (const rt::Channel* c = rt::file_table().head; c != nullptr; c = c->link) order.push_back(c->number);
  });
  EXPECT_EQ(order, (std::vector<int16_t>{2, 1, 3}));
}

// At namespace scope because the end step that fills it captures nothing.
const rt::Channel* head_at_the_end = nullptr;

// Opening a missing file for input fails with 53. The table is looked at in an end step, since it
// would be empty once the run has closed its channels. The two heads are compared only as
// addresses and are not followed after the run. The missing file must not have been created
// either.
TEST_P(ChannelTest, AFailedOpenLeavesTheTableAsItWas) {
  disk->put_file("PRIMES.DAT", example_table());
  const rt::Channel* head_before = nullptr;
  head_at_the_end = nullptr;
  const int status = run([&] {
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    head_before = rt::file_table().head;
    // The tone player's end step runs first, before the channels are closed.
    rt::register_end_step(rt::EndStep::tone_player, [] { head_at_the_end = rt::file_table().head; });
    rt::open_file("i", 2, "MISSING.DAT", 4);
  });
  EXPECT_EQ(status, 53);
  EXPECT_EQ(head_at_the_end, head_before);
  EXPECT_EQ(disk->contents("MISSING.DAT"), std::nullopt);
}

// Record 10 is 1D 00 00 00, so the low field shows 1D 00 and the high field two zero bytes; record
// 2 then puts 03 00 in the low field without a new bind.
TEST_P(ChannelTest, BoundFieldsShowTheRecordBufferAfterEveryRead) {
  disk->put_file("PRIMES.DAT", example_table());
  std::vector<std::string> seen;
  run([&] {
    rt::FieldVariable low, high;
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::bind_fields(1, {{2, low}, {2, high}});
    rt::read_record(1, 10);
    // Copied at once, because the next read changes what the field shows.
    seen.push_back(std::string(low.text));
    seen.push_back(std::string(high.text));
    rt::read_record(1, 2);
    seen.push_back(std::string(low.text));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{std::string("\x1D\0", 2), std::string(2, '\0'), std::string("\x03\0", 2)}));
}

// The text is a space, 42, a space and the line end, 6 bytes, and the last 2 of the 8-byte record
// stay zero. The file must be unchanged even after the channel is closed, so the buffer is not
// written out at the end.
TEST_P(ChannelTest, WritesOnARandomChannelGoIntoTheRecordBuffer) {
  disk->put_file("PRIMES.DAT", example_table());
  std::string record;
  run([&] {
    rt::open_file("r", 1, "PRIMES.DAT", 8);
    rt::write_number(1, 42);
    rt::write_line_end(1);
    record.assign(reinterpret_cast<const char*>(rt::file_table().find(1)->record().data()), 8);
  });
  EXPECT_EQ(record, std::string(" 42 \r\n\0\0", 8));
  EXPECT_EQ(disk->contents("PRIMES.DAT"), example_table());
}

// The mark is right after the open, with no read by the program: set for an empty file or one
// whose first byte is the marker, clear for text.
TEST_P(ChannelTest, InputModeFillsTheBufferAndEndsAtNoByteOrAMarker) {
  struct Case {
    std::string bytes;
    int16_t end;
  };
  for (const Case& c : {Case{"", -1}, Case{"\x1A" "after", -1}, Case{"text", 0}}) {
    std::unique_ptr<FileMachine> machine = file_test::make_file_machine(GetParam());
    machine->put_file("IN.DAT", c.bytes);
    // Neither 0 nor -1, the two answers that at_end gives here.
    int16_t end = 1;
    EXPECT_EQ(machine->run([&] {
                rt::open_file("i", 1, "IN.DAT", 16);
                end = rt::at_end(1);
              }),
              0);
    EXPECT_EQ(end, c.end) << c.bytes;
  }
}

// Bytes after the fourth are ignored, and the top bit of the fourth makes the number negative. The
// strings with zero bytes need their lengths spelt out, or they would end at the first zero.
TEST(ChannelDecode, TakesTheFirstFourBytesAsASignedLittleEndianInteger) {
  EXPECT_EQ(rt::decode_int32(std::string(4, '\xFF')), -1);
  EXPECT_EQ(rt::decode_int32(std::string("\x03\0\0\0\x09\x09", 6)), 3);
  EXPECT_EQ(rt::decode_int32(std::string("\x00\x00\x00\x80", 4)), INT32_MIN);
}

// --- what only the virtual machine's DOS can show ---

using virt::DosCall;

// Runs the same two opens on two machines, with the transfers added on the second, so the
// difference leaves out the calls that opening and closing make. Record 2 is read twice on
// purpose: the second read must go to DOS again although the buffer already holds that record.
TEST(ChannelCalls, EveryReadMovesThePointerAndReadsAndEveryWriteIsOneCall) {
  virt::VirtualMachine vm;
  vm.dos().add_file("PRIMES.DAT", example_table());
  test_support::run_on(vm, [] {
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::open_file("o", 2, "OUT.DAT", 1);
  });
  const int seeks = vm.dos().call_count(DosCall::seek), reads = vm.dos().call_count(DosCall::read),
            writes = vm.dos().call_count(DosCall::write);
  virt::VirtualMachine again;
  again.dos().add_file("PRIMES.DAT", example_table());
  test_support::run_on(again, [] {
    rt::open_file("r", 1, "PRIMES.DAT", 4);
    rt::open_file("o", 2, "OUT.DAT", 1);
    rt::read_record(1, 2);
    rt::read_record(1, 2);
    rt::write_number(2, 3);
    rt::write_line_end(2);
  });
  EXPECT_EQ(again.dos().call_count(DosCall::seek) - seeks, 2);
  EXPECT_EQ(again.dos().call_count(DosCall::read) - reads, 2);
  EXPECT_EQ(again.dos().call_count(DosCall::write) - writes, 2);
}

// The file refuses writing, so the first two attempts fail and the third, for reading, succeeds:
// three open calls and no error for the program. No handle may be left from the failed attempts.
TEST(ChannelCalls, RandomModeTriesReadWriteThenWriteOnlyThenReadOnly) {
  virt::VirtualMachine vm;
  vm.dos().add_file("PRIMES.DAT", example_table(), pc::attribute::read_only);
  EXPECT_EQ(test_support::run_on(vm, [] { rt::open_file("r", 1, "PRIMES.DAT", 4); }), 0);
  EXPECT_EQ(vm.dos().call_count(DosCall::open), 3);
  EXPECT_EQ(vm.dos().open_handles(), 0);
}

// At namespace scope because the end step captures nothing. It is set to true before each row, so
// only an end step that found channel 2 gone can make it false.
bool channel_2_at_the_end = false;

// Each row breaks a different DOS call made after the file itself has been opened, and checks what
// must be undone (the channel and its handle) and what stays (the file).
TEST(ChannelFailures, AFailureAfterTheOpenFreesTheChannelClosesItsHandleAndKeepsACreatedFile) {
  struct Case {
    const char* what;
    const char* mode;
    // With no value the file does not exist and the open creates it; it must then remain, empty.
    // With text, the file must keep that text.
    std::optional<std::string> existing;
    DosCall call;
    uint16_t dos_error;
    int expected;
  };
  const std::vector<Case> cases = {
      {"device information", "r", std::nullopt, DosCall::device_info, pc::dos_error::invalid_handle, 51},
      {"the first seek of append", "a", std::nullopt, DosCall::seek, pc::dos_error::general_failure, 57},
      {"the marker scan of append", "a", "old text", DosCall::read, pc::dos_error::read_fault, 72},
      {"the cut of output", "o", std::nullopt, DosCall::write, pc::dos_error::write_fault, 72},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    if (c.existing) vm.dos().add_file("NEW.DAT", *c.existing);
    channel_2_at_the_end = true;
    EXPECT_EQ(test_support::run_on(vm, [&] {
                rt::open_file("o", 1, "OTHER.DAT", 1);
                // The tone player's end step runs before the channels are closed.
                rt::register_end_step(rt::EndStep::tone_player,
                                      [] { channel_2_at_the_end = rt::file_table().find(2) != nullptr; });
                // Armed only after channel 1 is open, so the failure strikes the second open and
                // not the first.
                vm.dos().fail_next(c.call, c.dos_error);
                rt::open_file(c.mode, 2, "NEW.DAT", 1);
              }),
              c.expected)
        << c.what;
    EXPECT_FALSE(channel_2_at_the_end) << c.what;
    EXPECT_EQ(vm.dos().open_handles(), 0) << c.what;
    EXPECT_EQ(vm.dos().file_contents("NEW.DAT"), c.existing.value_or("")) << c.what;
  }
}

// One DOS failure can give different codes: a general failure is 57 under DOS 6.22 but 70 under
// 2.11. Critical errors take a route of their own and are told apart by their kind.
TEST(ChannelFailures, DosFailuresGoThroughThePlatformCallRule) {
  struct Case {
    const char* what;
    pc::DosVersion version;
    bool critical;
    // Read according to critical: a critical error kind when it is true, a DOS error code when it
    // is false.
    uint8_t kind_or_error;
    int expected;
  };
  const std::vector<Case> cases = {
      {"critical error: drive not ready", {6, 22}, true, 2, 71},
      {"critical error: read fault", {6, 22}, true, 11, 72},
      {"general failure on DOS 3+", {6, 22}, false, pc::dos_error::general_failure, 57},
      {"general failure on DOS 2, taken as 19", {2, 11}, false, pc::dos_error::general_failure, 70},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    vm.dos().set_version(c.version);
    vm.dos().add_file("PRIMES.DAT", example_table());
    if (c.critical)
      vm.dos().critical_error_next(DosCall::read, c.kind_or_error);
    else
      vm.dos().fail_next(DosCall::read, c.kind_or_error);
    EXPECT_EQ(test_support::run_on(vm, [] {
                rt::open_file("r", 1, "PRIMES.DAT", 4);
                rt::read_record(1, 2);
              }),
              c.expected)
        << c.what;
  }
}

// Of the six handles five are taken by the DOS standard handles, so A.DAT gets the last one and
// B.DAT fails.
TEST(ChannelFailures, TooManyOpenFilesIsRunTimeError67) {
  virt::VirtualMachine vm;
  vm.dos().set_handle_limit(6);  // one file handle
  EXPECT_EQ(test_support::run_on(vm, [] {
              rt::open_file("o", 1, "A.DAT", 1);
              rt::open_file("o", 2, "B.DAT", 1);
            }),
            67);
}

// The number needs 12 bytes and 10 are free. A space and the first nine digits are stored and stay
// in the file, while the program gets error 61.
TEST(ChannelFailures, ADiskThatFillsKeepsWhatFitted) {
  virt::VirtualMachine vm;
  vm.dos().set_free_bytes(10);
  EXPECT_EQ(test_support::run_on(vm, [] {
              rt::open_file("o", 2, "BIGPRIME.DAT", 1);
              rt::write_number(2, 1000000007);
            }),
            61);
  EXPECT_EQ(vm.dos().file_contents("BIGPRIME.DAT"), " 100000000");
}

// Covers a body that reaches its end and one stopped by an error. Both the DOS handles and the
// table must be empty, since closing one without the other would leave a stale channel for the
// next run.
TEST(ChannelEnd, EveryChannelIsClosedAtTheEndAfterAnErrorToo) {
  for (bool fail : {false, true}) {
    virt::VirtualMachine vm;
    test_support::run_on(vm, [&] {
      rt::open_file("o", 1, "A.DAT", 1);
      rt::open_file("b", 2, "B.DAT", 1);
      if (fail) rt::raise_run_error(63);
    });
    EXPECT_EQ(vm.dos().open_handles(), 0) << fail;
    EXPECT_EQ(rt::file_table().head, nullptr) << fail;
  }
}

TEST(ChannelEnd, AFailingCloseStopsTheLoopWithoutAReportAndTheNextRunStartsClean) {
  virt::VirtualMachine vm;
  test_support::home_cursor(vm);
  // Armed before the run and used up by the first close, the one made when the run ends. The body
  // itself closes nothing.
  vm.dos().fail_next(DosCall::close, pc::dos_error::invalid_handle);
  EXPECT_EQ(test_support::run_on(vm, [] {
              rt::open_file("o", 1, "A.DAT", 1);
              rt::open_file("o", 2, "B.DAT", 1);
            }),
            0);
  EXPECT_EQ(vm.screen_text(), "");
  // The failed close leaves its handle open and the loop stops there, so the other channel is not
  // closed either and the table still lists channels.
  EXPECT_EQ(vm.dos().open_handles(), 2);
  EXPECT_NE(rt::file_table().head, nullptr);

  // The table still holds channel 1 from the run before, yet opening channel 1 here must not fail
  // with 55. The new run has to drop the old entries without closing their handles, which belong
  // to the other machine.
  virt::VirtualMachine next;
  EXPECT_EQ(test_support::run_on(next, [] { rt::open_file("o", 1, "A.DAT", 1); }), 0);
  EXPECT_EQ(vm.dos().open_handles(), 2);  // the earlier machine's handles are not touched
}

}  // namespace
