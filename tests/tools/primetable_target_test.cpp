// What -o does to what it names: a regular file is replaced and keeps its
// mode and owner, a link to one is written through and stays a link,
// anything else (a FIFO, a device, a link to one) is written as it stands
// and stays what it was, and a dangling link is refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/tools/primetable_test_support.h"
#include "tools/primetable/error.h"
#include "tools/primetable/table_writer.h"

namespace primetable {
namespace {

using namespace primetable_test;

// Sets the umask for its lifetime.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }

 private:
  mode_t saved_;
};

struct stat lstat_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

TEST(PrimetableTarget, ARegularFileIsReplacedAndKeepsItsModeAndOwner) {
  const Umask mask(022);
  const Bytes table = cells_to_bytes(reference_cells(30));
  TempDir dir;
  write_table(dir / "NEW.DAT", {Bound::below, 30}, {});
  EXPECT_EQ(lstat_of(dir / "NEW.DAT").st_mode & 07777, 0644u);
  for (mode_t mode : {0600, 0640, 0444, 0755}) {
    SCOPED_TRACE(mode);
    write_bytes(dir / "OLD.DAT", Bytes{1, 2, 3});
    chmod((dir / "OLD.DAT").c_str(), mode);
    const bool root = geteuid() == 0;
    if (root) {
      EXPECT_EQ(chown((dir / "OLD.DAT").c_str(), 4242, 4343), 0);
    }
    const ino_t old_inode = lstat_of(dir / "OLD.DAT").st_ino;
    write_table(dir / "OLD.DAT", {Bound::below, 30}, {});
    const struct stat status = lstat_of(dir / "OLD.DAT");
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_NE(status.st_ino, old_inode);  // replaced, not overwritten in place
    if (root) {
      EXPECT_EQ(status.st_uid, 4242u);
      EXPECT_EQ(status.st_gid, 4343u);
    }
    EXPECT_TRUE(read_bytes(dir / "OLD.DAT") == table);
  }
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"NEW.DAT", "OLD.DAT"}));
}

TEST(PrimetableTarget, ALinkToAFileIsWrittenThroughAndStays) {
  const Bytes table = cells_to_bytes(reference_cells(30));
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  std::filesystem::create_directory(dir / "links");
  write_bytes(dir / "data/PRIMES.DAT", Bytes{1, 2, 3});
  chmod((dir / "data/PRIMES.DAT").c_str(), 0600);
  // A relative link, and a link to that link.
  std::filesystem::create_symlink("../data/PRIMES.DAT", dir / "links/near.dat");
  std::filesystem::create_symlink(dir / "links/near.dat", dir / "far.dat");
  for (const char* link : {"links/near.dat", "far.dat"}) {
    SCOPED_TRACE(link);
    write_bytes(dir / "data/PRIMES.DAT", Bytes{1, 2, 3});
    write_table(dir / link, {Bound::below, 30}, {});
    EXPECT_TRUE(S_ISLNK(lstat_of(dir / link).st_mode));
    EXPECT_TRUE(read_bytes(dir / "data/PRIMES.DAT") == table);
    EXPECT_EQ(lstat_of(dir / "data/PRIMES.DAT").st_mode & 07777, 0600u);
  }
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"data", "links", "far.dat"}));
  EXPECT_EQ(TempDir::entries_of(dir / "data"), std::set<std::string>{"PRIMES.DAT"});
  EXPECT_EQ(TempDir::entries_of(dir / "links"), std::set<std::string>{"near.dat"});
}

// Reads everything written into the FIFO `path` on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : thread_([this, path] {
          const int fd = open(path.c_str(), O_RDONLY);
          unsigned char buffer[65536];
          for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
            received_.insert(received_.end(), buffer, buffer + got);
          if (fd >= 0) close(fd);
        }) {}
  // Waits for the writer to close its end; returns what came through.
  Bytes finish() {
    thread_.join();
    return received_;
  }

 private:
  Bytes received_;
  std::thread thread_;
};

TEST(PrimetableTarget, AFifoOrALinkToOneIsWrittenAsItStands) {
  // 2^23: more than two blocks of cells go through the FIFO in order.
  const uint64_t limit = uint64_t{1} << 23;
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir / "link.dat");
  for (const char* target : {"fifo", "link.dat"}) {
    SCOPED_TRACE(target);
    FifoReader reader(dir / "fifo");
    const TableSummary table = write_table(dir / target, {Bound::below, limit}, {}, {4});
    const std::vector<int64_t> expected = reference_cells(limit);
    EXPECT_TRUE(reader.finish() == cells_to_bytes(expected));
    EXPECT_EQ(table.count, expected.size());
    EXPECT_FALSE(table.went_to_standard_output);
  }
  EXPECT_TRUE(S_ISFIFO(lstat_of(dir / "fifo").st_mode));
  EXPECT_TRUE(S_ISLNK(lstat_of(dir / "link.dat").st_mode));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"fifo", "link.dat"}));
}

TEST(PrimetableTarget, ALinkToADeviceIsWrittenAsItStands) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/null", dir / "null.dat");
  std::filesystem::create_symlink("/dev/full", dir / "full.dat");
  const TableSummary table = write_table(dir / "null.dat", {Bound::count, 100'000}, {});
  EXPECT_EQ(table.count, 100'000u);
  EXPECT_TRUE(throws_error([&] { write_table(dir / "full.dat", {Bound::below, 30}, {}); },
                           ExitStatus::failure,
                           "cannot write " + (dir / "full.dat") + ": No space left on device"));
  for (const char* link : {"null.dat", "full.dat"})
    EXPECT_TRUE(S_ISLNK(lstat_of(dir / link).st_mode));
  for (const char* device : {"/dev/null", "/dev/full"})
    EXPECT_TRUE(S_ISCHR(lstat_of(device).st_mode));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"null.dat", "full.dat"}));
}

TEST(PrimetableTarget, ADanglingLinkIsRefusedAndCreatesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "elsewhere");
  std::filesystem::create_symlink(dir / "elsewhere/CREATED.DAT", dir / "PRIMES.DAT");
  EXPECT_TRUE(throws_error([&] { write_table(dir / "PRIMES.DAT", {Bound::below, 30}, {}); },
                           ExitStatus::failure,
                           "cannot write " + (dir / "PRIMES.DAT") +
                               ": a symbolic link to a file that does not exist"));
  EXPECT_TRUE(S_ISLNK(lstat_of(dir / "PRIMES.DAT").st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"PRIMES.DAT", "elsewhere"}));
}

}  // namespace
}  // namespace primetable
