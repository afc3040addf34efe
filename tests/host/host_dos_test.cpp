// The host's DOS calls on real files in a temporary directory: each host
// failure that the DOS maps is made to happen for real (a missing file, a
// removed directory, a directory, a read-only file, the process's file
// limit, a full device, a full and a read-only file system where a tmpfs
// can be mounted, a current directory that may not be searched), names in
// any case, links that a create must not follow, devices, the shared file
// pointer, and find first with the host's attribute rules.
#include "runtime/host/host_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/host/host_dos_errors.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "tests/runtime/file_machines.h"

namespace {

using file_test::read_host_file;
using file_test::TempDir;
using file_test::write_host_file;
using host::DosFunction;
namespace dos_error = pc::dos_error;

// The same errno can give different DOS codes depending on the call that failed. ENOENT is
// file_not_found from an open but path_not_found from a create, and EIO is read_fault, write_fault
// or general_failure for read, write and open. A change to the mapping must therefore keep the
// function as part of the key.
TEST(HostDosErrors, MapsEachErrnoToTheDosCodeOfTheFunction) {
  struct Case {
    int error;
    DosFunction function;
    uint16_t expected;
  };
  const std::vector<Case> cases = {
      {ENOENT, DosFunction::open, dos_error::file_not_found},
      {ENOENT, DosFunction::create, dos_error::path_not_found},
      {ENOTDIR, DosFunction::open, dos_error::path_not_found},
      {ENAMETOOLONG, DosFunction::create, dos_error::path_not_found},
      {EMFILE, DosFunction::open, dos_error::too_many_open_files},
      {ENFILE, DosFunction::create, dos_error::too_many_open_files},
      {EACCES, DosFunction::open, dos_error::access_denied},
      {EPERM, DosFunction::create, dos_error::access_denied},
      {EISDIR, DosFunction::open, dos_error::access_denied},
      {ENOSPC, DosFunction::create, dos_error::access_denied},
      {EROFS, DosFunction::create, dos_error::write_protected},
      {EROFS, DosFunction::write, dos_error::write_protected},
      {EIO, DosFunction::read, dos_error::read_fault},
      {EIO, DosFunction::write, dos_error::write_fault},
      {EIO, DosFunction::open, dos_error::general_failure},
      {EBADF, DosFunction::read, dos_error::invalid_handle},
      {ENOMEM, DosFunction::open, dos_error::insufficient_memory},
      {ETXTBSY, DosFunction::open, dos_error::sharing_violation},
      {ENXIO, DosFunction::open, dos_error::unknown_unit},
      {EPROTO, DosFunction::read, dos_error::general_failure},
  };
  // Several rows share an errno, so the number in the message narrows a failure down to an errno;
  // the expected code tells which of its rows it was.
  for (const Case& c : cases)
    EXPECT_EQ(host::dos_error_for_errno(c.error, c.function), c.expected) << "errno " << c.error;
}

class HostDos : public ::testing::Test {
 protected:
  // Opens `name` and returns the DOS error (0: opened, and closed again).
  uint16_t open_error(const std::string& name, pc::Access access) {
    const pc::DosResult<pc::DosHandle> opened = dos->open(name, access);
    // The handle is given back at once, so helper calls in a loop do not use up the handle table.
    // The returned error is the one saved from the open, whatever the close reports.
    if (opened.ok()) dos->close(opened.value);
    return opened.error;
  }
  // A create that succeeds leaves its mark on the disk, a new file or an emptied one, even though
  // the handle is closed again. Tests that expect a refusal therefore also look at the directory
  // or the contents afterwards.
  uint16_t create_error(const std::string& name) {
    const pc::DosResult<pc::DosHandle> created = dos->create(name);
    if (created.ok()) dos->close(created.value);
    return created.error;
  }

  // The order of these two members matters: dir must exist before dos is built from its path, and
  // dos is destroyed first, while dir still exists.
  TempDir dir;
  std::unique_ptr<pc::Dos> dos = host::make_host_dos(dir.path());
};

TEST_F(HostDos, AMissingFileIsFileNotFound) {
  EXPECT_EQ(open_error("NONE.DAT", pc::Access::read_only), dos_error::file_not_found);
  // The code of the failed call stays available through extended_error after the call has
  // returned.
  EXPECT_EQ(dos->extended_error(), dos_error::file_not_found);
}

TEST_F(HostDos, ARemovedCurrentDirectoryIsPathNotFound) {
  const std::string gone = dir / "GONE";
  mkdir(gone.c_str(), 0755);
  // This Dos is built while its directory still exists, and the directory is removed afterwards,
  // so the failure arises in the calls and not in the setup. A missing name here is
  // path_not_found, where the same open in an existing directory gives file_not_found.
  std::unique_ptr<pc::Dos> dos_in_gone = host::make_host_dos(gone);
  rmdir(gone.c_str());
  EXPECT_EQ(dos_in_gone->open("A.DAT", pc::Access::read_only).error, dos_error::path_not_found);
  EXPECT_EQ(dos_in_gone->create("A.DAT").error, dos_error::path_not_found);
  EXPECT_EQ(dos_in_gone->extended_error(), dos_error::path_not_found);
}

TEST_F(HostDos, ADirectoryWhereAFileIsWantedIsAccessDenied) {
  mkdir((dir / "SUB").c_str(), 0755);
  // The lower-case name also has to find SUB. Read-only access is the telling case: a POSIX open
  // of a directory for reading succeeds, so the refusal cannot be left to the errno of a plain
  // open.
  for (pc::Access access : {pc::Access::read_only, pc::Access::write_only, pc::Access::read_write})
    EXPECT_EQ(open_error("sub", access), dos_error::access_denied);
  EXPECT_EQ(create_error("SUB"), dos_error::access_denied);
}

TEST_F(HostDos, AReadOnlyFileRefusesWriteAccessToEveryoneRootIncluded) {
  write_host_file(dir / "PRIMES.DAT", "table");
  // Mode 0444 does not stop root at the kernel, so when the tests run as root the refusals below
  // have to come from a look at the mode bits themselves.
  chmod((dir / "PRIMES.DAT").c_str(), 0444);
  EXPECT_EQ(open_error("PRIMES.DAT", pc::Access::read_only), dos_error::none);
  EXPECT_EQ(open_error("PRIMES.DAT", pc::Access::write_only), dos_error::access_denied);
  EXPECT_EQ(open_error("PRIMES.DAT", pc::Access::read_write), dos_error::access_denied);
  EXPECT_EQ(create_error("PRIMES.DAT"), dos_error::access_denied);
  // A create empties an existing file, so the contents show that the refusal came before the file
  // was touched.
  EXPECT_EQ(read_host_file(dir / "PRIMES.DAT"), "table");
}

// Root is not stopped by permission bits: a child process that must be
// gives up root for nobody first.
void give_up_root() {
  constexpr uid_t nobody = 65534;
  // The order is needed: once setuid has dropped root, the process may no longer change its
  // groups. A process that is not root is left as it is. A failed step ends the child with 101,
  // which differs from the test's own codes 0 and 102.
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(101);
}

TEST_F(HostDos, AFileWithoutReadPermissionIsAccessDenied) {
  write_host_file(dir / "SECRET.DAT", "x");
  // With 0200 neither the owner nor anyone else may read, so the open is refused both for nobody
  // and for an ordinary user who runs the test and owns the file.
  chmod((dir / "SECRET.DAT").c_str(), 0200);
  chmod(dir.path().c_str(), 0755);  // nobody may search the directory
  // Root is given up in the child process of EXPECT_EXIT, so the tests that follow keep their
  // rights.
  EXPECT_EXIT(
      {
        give_up_root();
        const uint16_t error = host::make_host_dos(dir.path())->open("SECRET.DAT", pc::Access::read_only).error;
        _exit(error == dos_error::access_denied ? 0 : 102);
      },
      testing::ExitedWithCode(0), "");
}

// Opens `name` twice with exactly one descriptor left to the process. The
// sanitizer's check of a virtual call needs a descriptor of its own to read
// the memory map, so that check is off here.
__attribute__((no_sanitize("vptr"))) std::pair<pc::DosResult<pc::DosHandle>, pc::DosResult<pc::DosHandle>>
open_twice_at_the_descriptor_limit(pc::Dos& dos, std::string_view name) {
  rlimit saved;
  getrlimit(RLIMIT_NOFILE, &saved);
  // dup returns the lowest free descriptor, and closing it makes that number free again. The soft
  // limit is one above the highest number allowed: if probe is 7, the limit becomes 8, the first
  // open can take 7 and the second finds nothing below the limit.
  const int probe = dup(0);
  close(probe);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(probe + 1);
  setrlimit(RLIMIT_NOFILE, &lowered);
  const pc::DosResult<pc::DosHandle> first = dos.open(name, pc::Access::read_only);
  const pc::DosResult<pc::DosHandle> second = dos.open(name, pc::Access::read_only);
  // The limit is put back before the results are checked, so that the test framework and later
  // tests can open files again. The hard limit was left alone, which is why raising the soft one
  // needs no privilege. An opened handle stays open for the caller to close.
  setrlimit(RLIMIT_NOFILE, &saved);
  return {first, second};
}

TEST_F(HostDos, TheProcessFileLimitIsTooManyOpenFiles) {
  write_host_file(dir / "A.DAT", "a");
  const auto [first, second] = open_twice_at_the_descriptor_limit(*dos, "A.DAT");
  EXPECT_TRUE(first.ok());
  EXPECT_EQ(second.error, dos_error::too_many_open_files);
  if (first.ok()) dos->close(first.value);
}

TEST_F(HostDos, TheHandleTableHolds250Files) {
  write_host_file(dir / "A.DAT", "a");
  std::vector<pc::DosHandle> handles;
  for (int i = 0; i < 250; ++i) {
    const pc::DosResult<pc::DosHandle> opened = dos->open("A.DAT", pc::Access::read_only);
    ASSERT_TRUE(opened.ok()) << i;
    handles.push_back(opened.value);
  }
  // The first file gets handle 5 because DOS keeps 0 to 4 for the standard devices.
  EXPECT_EQ(handles.front(), 5);
  // Open and create draw on the same table, so both fail once 250 files are open, even for a file
  // that is already open.
  EXPECT_EQ(dos->open("A.DAT", pc::Access::read_only).error, dos_error::too_many_open_files);
  EXPECT_EQ(dos->create("B.DAT").error, dos_error::too_many_open_files);
  for (pc::DosHandle handle : handles) EXPECT_TRUE(dos->close(handle).ok());
  // A closed handle is no longer valid, so a second close is an error and not a silent success.
  EXPECT_EQ(dos->close(handles.front()).error, dos_error::invalid_handle);
}

TEST_F(HostDos, AFullDeviceTakesNoBytesWithoutAnError) {
  // Writes to /dev/full fail with ENOSPC. For a create that errno maps to access_denied, but a
  // write has to report success with a count of 0, which is how DOS tells a program that the disk
  // is full.
  symlink("/dev/full", (dir / "FULL").c_str());
  const pc::DosResult<pc::DosHandle> opened = dos->open("FULL", pc::Access::write_only);
  ASSERT_TRUE(opened.ok());
  const uint8_t bytes[] = {'1', '\r', '\n'};
  const pc::DosResult<uint16_t> written = dos->write(opened.value, bytes);
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 0);
  dos->close(opened.value);
}

TEST_F(HostDos, NamesThatAreNotPlainNamesInTheDirectoryAreNotFound) {
  mkdir((dir / "SUB").c_str(), 0755);
  write_host_file(dir / "SUB/A.DAT", "a");
  // SUB/A.DAT exists, so its refusal is due to the form of the name and not to a missing file. The
  // name with a zero byte is built with an explicit length of 3, since a plain literal would end
  // at the zero and become "A".
  for (const std::string& name : std::vector<std::string>{"SUB/A.DAT", "SUB\\A.DAT", "..\\A.DAT", "C:A.DAT", std::string("A\0B", 3), "", "*.DAT"}) {
    EXPECT_EQ(open_error(name, pc::Access::read_only), dos_error::path_not_found) << name;
    EXPECT_EQ(create_error(name), dos_error::path_not_found) << name;
  }
  // None of the refused creates may leave a file behind, for instance under a shortened name.
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"SUB"}));
}

TEST_F(HostDos, NamesAreFoundInAnyCaseTheExactAndTheUpperCaseSpellingFirst) {
  write_host_file(dir / "primes.dat", "lower");
  write_host_file(dir / "PRIMES.DAT", "upper");
  write_host_file(dir / "Primes.Dat", "mixed");
  auto contents_of = [&](const std::string& name) {
    const pc::DosResult<pc::DosHandle> opened = dos->open(name, pc::Access::read_only);
    EXPECT_TRUE(opened.ok()) << name;
    uint8_t bytes[8] = {};
    const uint16_t count = dos->read(opened.value, bytes).value;
    dos->close(opened.value);
    return std::string(reinterpret_cast<char*>(bytes), count);
  };
  // Three files differ in case alone. The exact spelling wins here; "primes.DAT" on the next line
  // matches none exactly, so the upper-case PRIMES.DAT is taken.
  EXPECT_EQ(contents_of("Primes.Dat"), "mixed");
  EXPECT_EQ(contents_of("primes.DAT"), "upper");
  unlink((dir / "PRIMES.DAT").c_str());
  EXPECT_EQ(contents_of("pRIMES.dAT"), "mixed");  // "Primes.Dat" comes before "primes.dat"
}

TEST_F(HostDos, CreateMakesTheUpperCaseNameOrEmptiesTheFileOfAnyCase) {
  write_host_file(dir / "old.dat", "old contents");
  EXPECT_EQ(create_error("new.dat"), dos_error::none);
  EXPECT_EQ(create_error("OLD.DAT"), dos_error::none);
  // A new file gets the upper-case name, but an existing one keeps its spelling on disk: creating
  // OLD.DAT empties old.dat and adds no second file.
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"NEW.DAT", "old.dat"}));
  EXPECT_EQ(read_host_file(dir / "old.dat"), "");
}

TEST_F(HostDos, CreateNeverFollowsALinkWhileOpenGoesThroughALinkToAFile) {
  mkdir((dir / "elsewhere").c_str(), 0755);
  write_host_file(dir / "elsewhere/REAL.DAT", "table");
  struct Case {
    std::string link;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"PRIMES.DAT", dir / "elsewhere/CREATED.DAT"},  // dangling: the create would make the target
      {"primes.dat", dir / "elsewhere/CREATED.DAT"},  // any spelling of the DOS name
      {"TABLE.DAT", dir / "elsewhere/REAL.DAT"},      // to a file: the create would empty it
  };
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.target.c_str(), (dir / c.link).c_str()), 0);
    EXPECT_EQ(create_error(c.link), dos_error::access_denied) << c.link;
    // Each link is removed before the next case, because PRIMES.DAT and primes.dat are the same
    // DOS name and would otherwise get in each other's way.
    unlink((dir / c.link).c_str());
  }
  EXPECT_EQ(std::filesystem::exists(dir / "elsewhere/CREATED.DAT"), false);
  EXPECT_EQ(read_host_file(dir / "elsewhere/REAL.DAT"), "table");
  // With the links gone, a leftover entry would be a file that a create had made beside the link,
  // such as PRIMES.DAT next to primes.dat.
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"elsewhere"}));

  symlink((dir / "elsewhere/REAL.DAT").c_str(), (dir / "PRIMES.DAT").c_str());
  for (pc::Access access : {pc::Access::read_only, pc::Access::read_write})
    EXPECT_EQ(open_error("PRIMES.DAT", access), dos_error::none);
}

TEST(HostDosLinks, ADanglingTableLinkStopsTheOpenWithTheAccessErrorAndCreatesNothing) {
  file_test::HostFileMachine disk;
  mkdir((disk.dir / "elsewhere").c_str(), 0755);
  symlink((disk.dir / "elsewhere/CREATED.DAT").c_str(), (disk.dir / "PRIMES.DAT").c_str());
  // The status of a run is the number of the error that stopped the program, so each mode must end
  // in the access error and not carry on with a new file.
  for (const char* mode : {"R", "B", "O", "A"})
    EXPECT_EQ(disk.run([mode] { rt::open_file(mode, 1, "PRIMES.DAT", 4); }), rt::error_code::path_file_access_error)
        << mode;
  EXPECT_EQ(std::filesystem::exists(disk.dir / "elsewhere/CREATED.DAT"), false);
}

// Makes `directory` the current directory and takes away the right to
// search it, for whoever runs the test. Only for a child process.
void enter_unsearchable_directory(const std::string& directory) {
  // The directory is entered first, since an ordinary user cannot enter it once the search right
  // is gone, and chmod comes before root is given up, since nobody does not own the directory.
  // Exit code 100 marks a failure of this setup.
  if (chdir(directory.c_str()) != 0 || chmod(directory.c_str(), 0) != 0) _exit(100);
  give_up_root();
}

TEST(HostDosDirectory, ACurrentDirectoryWithoutSearchPermissionRefusesAccess) {
  TempDir dir;
  const std::string locked = dir / "LOCKED";
  mkdir(locked.c_str(), 0755);
  // Every call that needs the directory is access denied.
  EXPECT_EXIT(
      {
        enter_unsearchable_directory(locked);
        std::unique_ptr<pc::Dos> dos = host::make_host_dos();
        const bool denied = dos->open("PRIMES.DAT", pc::Access::read_write).error == dos_error::access_denied &&
                            dos->create("PRIMES.DAT").error == dos_error::access_denied &&
                            dos->find_first("*.*", 0).error == dos_error::access_denied;
        _exit(denied ? 0 : 102);
      },
      testing::ExitedWithCode(0), "");
  // So a program's first open stops with the error of a refused open.
  EXPECT_EXIT(
      {
        enter_unsearchable_directory(locked);
        host::HostMachine machine(host::make_host_dos(), host::make_host_speaker());
        _exit(test_support::run_on(machine, [] { rt::open_file("R", 1, "PRIMES.DAT", 4); }));
      },
      testing::ExitedWithCode(rt::error_code::path_file_access_error), "");
  // The chmod in the children acts on the file system and outlasts them, so the parent restores
  // the mode itself.
  chmod(locked.c_str(), 0755);
}

TEST_F(HostDos, CharacterDevicesAndPipesHaveBit7InTheirDeviceInformation) {
  write_host_file(dir / "FILE.DAT", "x");
  symlink("/dev/null", (dir / "NUL").c_str());
  mkfifo((dir / "PIPE").c_str(), 0644);
  for (const auto& [name, device] : std::vector<std::pair<std::string, bool>>{{"FILE.DAT", false}, {"NUL", true}, {"PIPE", true}}) {
    const pc::DosResult<pc::DosHandle> opened = dos->open(name, pc::Access::read_only);  // a pipe does not wait
    ASSERT_TRUE(opened.ok()) << name;
    const pc::DosResult<uint16_t> info = dos->device_info(opened.value);
    EXPECT_TRUE(info.ok());
    EXPECT_EQ((info.value & pc::device_info_character_device) != 0, device) << name;
    // A regular file opened for reading has a resident mapping; for a device or a pipe the call
    // returns null, which a caller must check before using the result.
    EXPECT_EQ(dos->resident_file(opened.value) != nullptr, !device) << name;
    dos->close(opened.value);
  }
}

TEST_F(HostDos, ReadsWritesAndSeeksShareOneFilePointerThatMayPassTheEnd) {
  const pc::DosHandle handle = dos->create("A.DAT").value;
  const std::string hello = "hello";
  EXPECT_EQ(dos->write(handle, std::span(reinterpret_cast<const uint8_t*>(hello.data()), hello.size())).value, 5);
  // The bytes are on disk at once.
  EXPECT_EQ(read_host_file(dir / "A.DAT"), "hello");
  // Reading three bytes from offset 1 gives "ell" and leaves the pointer at 4. The two seeks after
  // it move to the end at 5 and then back by two to 3, where the empty write cuts the file.
  EXPECT_EQ(dos->seek(handle, 1, pc::SeekOrigin::start).value, 1u);
  uint8_t three[3];
  EXPECT_EQ(dos->read(handle, three).value, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(three), 3), "ell");
  EXPECT_EQ(dos->seek(handle, 0, pc::SeekOrigin::end).value, 5u);
  EXPECT_EQ(dos->seek(handle, -2, pc::SeekOrigin::current).value, 3u);
  EXPECT_EQ(dos->write(handle, {}).value, 0);  // cuts the file here
  EXPECT_EQ(read_host_file(dir / "A.DAT"), "hel");
  // Offset 6 lies past the end of the three-byte file. The seek is accepted, a read there returns
  // 0 bytes, and a write fills the gap: offsets 3 to 5 become zeros and the file grows to 7 bytes.
  EXPECT_EQ(dos->seek(handle, 6, pc::SeekOrigin::start).value, 6u);
  EXPECT_EQ(dos->read(handle, three).value, 0);
  const uint8_t bang = '!';
  EXPECT_EQ(dos->write(handle, std::span(&bang, 1)).value, 1);
  EXPECT_EQ(read_host_file(dir / "A.DAT"), std::string("hel\0\0\0!", 7));
  EXPECT_TRUE(dos->close(handle).ok());
}

TEST_F(HostDos, AccessCodesLimitWhatAHandleMayDo) {
  write_host_file(dir / "A.DAT", "abc");
  const pc::DosHandle reader = dos->open("A.DAT", pc::Access::read_only).value;
  const pc::DosHandle writer = dos->open("A.DAT", pc::Access::write_only).value;
  uint8_t byte = 'x';
  // The wrong direction on a valid handle must be access_denied. The host reports EBADF for it,
  // which the errno table turns into invalid_handle for a read, so the handle's access code has to
  // be taken into account.
  EXPECT_EQ(dos->write(reader, std::span(&byte, 1)).error, dos_error::access_denied);
  EXPECT_EQ(dos->read(writer, std::span(&byte, 1)).error, dos_error::access_denied);
  EXPECT_EQ(dos->read(99, std::span(&byte, 1)).error, dos_error::invalid_handle);
  dos->close(reader);
  dos->close(writer);
}

TEST_F(HostDos, FindFirstFindsFilesByAttributeZeroAndDirectoriesByTheirBit) {
  write_host_file(dir / "B.DAT", "bb");
  write_host_file(dir / "a.dat", "");
  write_host_file(dir / "R.DAT", "r");
  chmod((dir / "R.DAT").c_str(), 0444);
  write_host_file(dir / "LONGFILENAME.TEXT", "");  // no 8.3 name: DOS cannot hold it
  mkdir((dir / "SUB").c_str(), 0755);
  symlink("/dev/null", (dir / "NUL").c_str());
  auto listing = [&](uint8_t attributes) {
    std::vector<std::string> names;
    // The loop runs until a call fails. find_next takes no arguments and continues the search that
    // find_first began, so no other search may start inside the loop.
    for (pc::DosResult<pc::FindEntry> found = dos->find_first("*.*", attributes); found.ok(); found = dos->find_next())
      names.push_back(found.value.name);
    // The search ends with no_more_files even if nothing matched at all, as in the volume label
    // listing below.
    EXPECT_EQ(dos->extended_error(), dos_error::no_more_files);
    return names;
  };
  // The order ignores case: a.dat comes before B.DAT, which a plain byte comparison would reverse.
  // The directory, the device link and the long name are left out.
  EXPECT_EQ(listing(0), (std::vector<std::string>{"a.dat", "B.DAT", "R.DAT"}));
  // The directory bit adds directories, with the two dot entries, to the ordinary files and does
  // not replace them.
  EXPECT_EQ(listing(pc::attribute::directory),
            (std::vector<std::string>{".", "..", "a.dat", "B.DAT", "R.DAT", "SUB"}));
  EXPECT_EQ(listing(pc::attribute::volume_label), std::vector<std::string>{});
  const pc::FindEntry read_only = dos->find_first("r.dat", 0).value;
  // Mode 0444 shows up as the read-only attribute, next to the archive attribute.
  EXPECT_EQ(read_only.attributes, pc::attribute::read_only | pc::attribute::archive);
  const pc::FindEntry b = dos->find_first("B.*", 0).value;
  EXPECT_EQ(b.size, 2u);
  EXPECT_EQ(dos->find_first("SUB\\*.*", pc::attribute::directory).error, dos_error::path_not_found);
}

// A tmpfs mounted for one test, unmounted at its end; the test is skipped
// where mounting is not allowed.
class MountedTmpfs {
 public:
  explicit MountedTmpfs(const std::string& options) {
    // mkdtemp writes the final name over the X characters, so this must be a modifiable array. If
    // it fails, path_ stays empty and the destructor has nothing to undo.
    char name[] = "/tmp/files-tmpfs.XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    path_ = name;
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~MountedTmpfs() {
    // The unmount has to come before rmdir, which cannot remove a mount point in use. MNT_DETACH
    // takes the file system out of the tree even if a file on it is still open.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(HostDosFileSystems, AReadOnlyFileSystemIsWriteProtected) {
  MountedTmpfs read_only("ro,size=64k");
  if (!read_only.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::unique_ptr<pc::Dos> dos = host::make_host_dos(read_only.path());
  EXPECT_EQ(dos->create("A.DAT").error, dos_error::write_protected);
}

TEST(HostDosFileSystems, AFullFileSystemTakesFewerBytesWithoutAnError) {
  MountedTmpfs small("size=64k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::unique_ptr<pc::Dos> dos = host::make_host_dos(small.path());
  const pc::DosHandle handle = dos->create("BIGPRIME.DAT").value;
  const std::vector<uint8_t> chunk(16384, '7');
  pc::DosResult<uint16_t> written;
  int writes = 0;
  // At most four chunks of 16384 bytes fit into 64k, so a short write is due by the fifth pass.
  // The count of 100 ends the loop if that never happens, and the check after it then fails
  // because the last write was whole.
  do {
    written = dos->write(handle, chunk);
    ASSERT_TRUE(written.ok());
  } while (written.value == chunk.size() && ++writes < 100);
  EXPECT_LT(written.value, chunk.size());
  dos->close(handle);
}

}  // namespace
