// DOS on POSIX files. Every handle keeps its own file pointer (in its
// ResidentFile, which the inline resident read shares), and the system
// calls use it explicitly (pread, pwrite), so a read served from memory and
// a read made through the system see one pointer. Regular files opened with
// read access are kept resident through a shared mapping; devices (anything
// that is not a regular file) are read and written as streams, without a
// pointer. Names are plain names in one directory, held open as a
// descriptor, so the DOS's current directory stays put. A directory that
// cannot be held open (no search permission, no descriptor left) fails
// every call that needs it with the error that refused it.
//
// Creating never follows a symbolic link: a link planted under a DOS name
// must not make a program create or empty a file somewhere else. Opening an
// existing file through a link stays possible (a link to a shared table is
// a normal way to use one), so only the create refuses links, as a create
// that is not allowed.
//
// DOS's read-only attribute is a file without any write permission bit; it
// refuses write access as DOS would, whoever runs the program (the kernel
// lets root write such a file).
#include "runtime/host/host_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "runtime/host/host_dos_errors.h"
#include "runtime/host/host_dos_mapping.h"
#include "runtime/host/host_dos_names.h"
#include "runtime/platform/dos_names.h"

namespace host {

namespace {

using namespace pc::dos_error;

// The version the host reports: 3 or later, so failures are read through
// the extended error (function 59h).
constexpr pc::DosVersion host_version{5, 0};
// Memory DOS can give a program: conventional memory below 640 KiB less
// what DOS itself and its drivers take.
constexpr uint32_t conventional_memory_free_bytes = 576 * 1024;
// Handles 0..4 are the standard devices; files start at 5. DOS's handle
// table holds at most 255 entries.
constexpr pc::DosHandle first_file_handle = 5;
constexpr size_t handle_table_size = 255;
// Bits 0-5 of a disk file's device information: its drive (0 = A:); the
// host's current directory is drive C:.
constexpr uint16_t drive_c = 2;
// Any of these permission bits lets someone write the file; none: read-only.
constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;

struct Handle {
  int fd = -1;
  pc::Access access = pc::Access::read_only;
  bool device = false;
  // The file it leads to (several handles may share one).
  dev_t file_device = 0;
  ino_t file_inode = 0;
  // The file pointer, and the resident bytes when `mapping` exists.
  pc::ResidentFile resident;
  std::unique_ptr<ResidentMapping> mapping;
};

// A system call retried while a signal interrupts it.
template <class Call>
auto retry(Call&& call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// An error from a write that means the disk (or the file's allowed size)
// is full: DOS reports it as fewer bytes written.
bool disk_is_full(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

class HostDos final : public pc::Dos {
 public:
  // `directory_fd` is the current directory, or -1 with `directory_errno`
  // saying why it could not be opened.
  HostDos(int directory_fd, int directory_errno) : directory_fd_(directory_fd), directory_errno_(directory_errno) {
    // A file-size limit must make a write short, not end the process.
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
  }

  ~HostDos() override {
    for (std::unique_ptr<Handle>& handle : handles_)
      if (handle) {
        handle->mapping.reset();
        ::close(handle->fd);
      }
    if (directory_fd_ >= 0) ::close(directory_fd_);
  }

  pc::DosVersion version() override { return host_version; }
  uint32_t available_memory_bytes() override { return conventional_memory_free_bytes; }

  void print_string(std::string_view text) override {
    while (!text.empty()) {
      const ssize_t written = retry([&] { return ::write(STDOUT_FILENO, text.data(), text.size()); });
      if (written <= 0) return;
      text.remove_prefix(static_cast<size_t>(written));
    }
  }

  pc::DosResult<pc::DosHandle> open(std::string_view name, pc::Access access) override {
    if (!pc::is_plain_name(name)) return {0, fail(path_not_found)};
    if (directory_fd_ < 0) return {0, fail(directory_error(directory_errno_, DosFunction::open))};
    const std::optional<pc::DosHandle> handle = free_handle();
    if (!handle) return {0, fail(too_many_open_files)};
    int error = 0;
    const std::optional<std::string> host_name = resolve_dos_name(directory_fd_, name, error);
    if (error != 0) return {0, fail(directory_error(error, DosFunction::open))};
    if (!host_name) return {0, fail(directory_missing() ? path_not_found : file_not_found)};
    if (const uint16_t refused = refuse_access(*host_name, access)) return {0, fail(refused)};
    const int flags = access == pc::Access::read_only ? O_RDONLY : access == pc::Access::write_only ? O_WRONLY : O_RDWR;
    return enter(*handle, *host_name, flags, access, DosFunction::open);
  }

  pc::DosResult<pc::DosHandle> create(std::string_view name) override {
    if (!pc::is_plain_name(name)) return {0, fail(path_not_found)};
    if (directory_fd_ < 0) return {0, fail(directory_error(directory_errno_, DosFunction::create))};
    const std::optional<pc::DosHandle> handle = free_handle();
    if (!handle) return {0, fail(too_many_open_files)};
    int error = 0;
    const std::optional<std::string> existing = resolve_dos_name(directory_fd_, name, error);
    if (error != 0) return {0, fail(directory_error(error, DosFunction::create))};
    if (existing)
      if (const uint16_t refused = refuse_access(*existing, pc::Access::read_write)) return {0, fail(refused)};
    // An existing entry is emptied, a new one made; neither through a link.
    const std::string host_name = existing ? *existing : pc::upper_case_name(name);
    const int flags = existing ? O_RDWR | O_TRUNC | O_NOFOLLOW : O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    return enter(*handle, host_name, flags, pc::Access::read_write, DosFunction::create);
  }

  pc::DosResult<uint16_t> read(pc::DosHandle handle_number, std::span<uint8_t> buffer) override {
    Handle* handle = find(handle_number);
    if (handle == nullptr) return {0, fail(invalid_handle)};
    if (handle->access == pc::Access::write_only) return {0, fail(access_denied)};
    if (handle->device) {
      const ssize_t count = retry([&] { return ::read(handle->fd, buffer.data(), buffer.size()); });
      if (count < 0) return {0, fail(dos_error_for_errno(errno, DosFunction::read))};
      return {static_cast<uint16_t>(count)};
    }
    if (handle->mapping && pc::read_resident(handle->resident, handle->resident.file_pointer, buffer))
      return {static_cast<uint16_t>(buffer.size())};
    size_t count = 0;
    while (count < buffer.size()) {
      const ssize_t got = retry([&] {
        return pread(handle->fd, buffer.data() + count, buffer.size() - count, handle->resident.file_pointer + count);
      });
      if (got < 0) return {0, fail(dos_error_for_errno(errno, DosFunction::read))};
      if (got == 0) break;
      count += static_cast<size_t>(got);
    }
    handle->resident.file_pointer += static_cast<uint32_t>(count);
    // The read went past the resident bytes: the file may have changed size.
    if (handle->mapping) handle->mapping->refresh();
    return {static_cast<uint16_t>(count)};
  }

  pc::DosResult<uint16_t> write(pc::DosHandle handle_number, std::span<const uint8_t> bytes) override {
    Handle* handle = find(handle_number);
    if (handle == nullptr) return {0, fail(invalid_handle)};
    if (handle->access == pc::Access::read_only) return {0, fail(access_denied)};
    if (bytes.empty()) return cut(*handle);
    uint32_t& pointer = handle->resident.file_pointer;
    size_t count = 0;
    while (count < bytes.size()) {
      const ssize_t put = retry([&] {
        return handle->device ? ::write(handle->fd, bytes.data() + count, bytes.size() - count)
                              : pwrite(handle->fd, bytes.data() + count, bytes.size() - count, pointer + count);
      });
      if (put < 0) {
        if (count > 0 || disk_is_full(errno)) break;
        return {0, fail(dos_error_for_errno(errno, DosFunction::write))};
      }
      if (put == 0) break;
      count += static_cast<size_t>(put);
    }
    if (!handle->device) pointer += static_cast<uint32_t>(count);
    return {static_cast<uint16_t>(count)};
  }

  pc::DosResult<uint32_t> seek(pc::DosHandle handle_number, int32_t offset, pc::SeekOrigin origin) override {
    Handle* handle = find(handle_number);
    if (handle == nullptr) return {0, fail(invalid_handle)};
    if (handle->device) return {0};
    uint32_t base = 0;
    switch (origin) {
      case pc::SeekOrigin::start: base = 0; break;
      case pc::SeekOrigin::current: base = handle->resident.file_pointer; break;
      case pc::SeekOrigin::end: {
        struct stat status;
        if (fstat(handle->fd, &status) != 0) return {0, fail(dos_error_for_errno(errno, DosFunction::seek))};
        base = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(status.st_size), UINT32_MAX));
        break;
      }
      default: return {0, fail(invalid_function)};
    }
    // The pointer is 32 bits wide (CX:DX); the sum wraps as DOS's does.
    handle->resident.file_pointer = base + static_cast<uint32_t>(offset);
    return {handle->resident.file_pointer};
  }

  pc::DosResult<void> close(pc::DosHandle handle_number) override {
    Handle* handle = find(handle_number);
    if (handle == nullptr) return {fail(invalid_handle)};
    handle->mapping.reset();
    const int result = ::close(handle->fd);
    const int error = errno;
    handles_[handle_number - first_file_handle].reset();
    if (result != 0 && error != EINTR) return {fail(dos_error_for_errno(error, DosFunction::close))};
    return {};
  }

  pc::DosResult<uint16_t> device_info(pc::DosHandle handle_number) override {
    const Handle* handle = find(handle_number);
    if (handle == nullptr) return {0, fail(invalid_handle)};
    return {handle->device ? pc::device_info_character_device : drive_c};
  }

  pc::DosResult<pc::FindEntry> find_first(std::string_view pattern, uint8_t attributes) override {
    found_.clear();
    next_found_ = 0;
    const std::optional<pc::FindPattern> parsed = pc::FindPattern::parse(pattern);
    if (!parsed) return {{}, fail(path_not_found)};
    if (directory_fd_ < 0) return {{}, fail(directory_error(directory_errno_, DosFunction::find))};
    int error = 0;
    for (const std::string& name : directory_names(directory_fd_, error)) {
      if (!parsed->matches(name)) continue;
      struct stat status;
      if (fstatat(directory_fd_, name.c_str(), &status, 0) != 0) continue;
      uint8_t entry_attributes = 0;
      if (S_ISDIR(status.st_mode))
        entry_attributes = pc::attribute::directory;
      else if (S_ISREG(status.st_mode))
        entry_attributes = (status.st_mode & write_bits) ? pc::attribute::archive
                                                         : pc::attribute::archive | pc::attribute::read_only;
      else
        continue;  // devices and pipes are not directory entries to DOS
      if (!pc::attributes_match(entry_attributes, attributes)) continue;
      const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(status.st_size), UINT32_MAX));
      found_.push_back({name, entry_attributes, S_ISDIR(status.st_mode) ? 0 : size});
    }
    if (error != 0) return {{}, fail(directory_error(error, DosFunction::find))};
    // The order of a DOS listing: "." and ".." first, then by name.
    std::sort(found_.begin(), found_.end(), [](const pc::FindEntry& a, const pc::FindEntry& b) {
      const int a_rank = a.name == "." ? 0 : a.name == ".." ? 1 : 2;
      const int b_rank = b.name == "." ? 0 : b.name == ".." ? 1 : 2;
      if (a_rank != b_rank) return a_rank < b_rank;
      return pc::name_before(a.name, b.name) || (!pc::name_before(b.name, a.name) && a.name < b.name);
    });
    return find_next();
  }

  pc::DosResult<pc::FindEntry> find_next() override {
    if (next_found_ >= found_.size()) return {{}, fail(no_more_files)};
    return {found_[next_found_++]};
  }

  uint16_t extended_error() override { return extended_error_; }

  pc::ResidentFile* resident_file(pc::DosHandle handle_number) override {
    Handle* handle = find(handle_number);
    return handle != nullptr && handle->mapping ? &handle->resident : nullptr;
  }

 private:
  uint16_t fail(uint16_t dos_error) {
    extended_error_ = dos_error;
    return dos_error;
  }

  Handle* find(pc::DosHandle handle_number) {
    if (handle_number < first_file_handle || size_t{handle_number} - first_file_handle >= handles_.size()) return nullptr;
    return handles_[handle_number - first_file_handle].get();
  }

  std::optional<pc::DosHandle> free_handle() const {
    for (size_t i = 0; i < handles_.size(); ++i)
      if (!handles_[i]) return static_cast<pc::DosHandle>(first_file_handle + i);
    return std::nullopt;
  }

  // Whether the current directory has been removed.
  bool directory_missing() const {
    struct stat status;
    return fstat(directory_fd_, &status) != 0 || status.st_nlink == 0;
  }

  // The DOS error of a directory that could not be read: a directory that
  // is gone is "path not found".
  uint16_t directory_error(int error, DosFunction function) const {
    return error == ENOENT ? path_not_found : dos_error_for_errno(error, function);
  }

  // DOS's refusals before any open: a directory is never opened as a
  // file, and a read-only file only for reading. 0 when nothing refuses.
  uint16_t refuse_access(const std::string& host_name, pc::Access access) const {
    struct stat status;
    if (fstatat(directory_fd_, host_name.c_str(), &status, 0) != 0) return none;
    if (S_ISDIR(status.st_mode)) return access_denied;
    if (S_ISREG(status.st_mode) && (status.st_mode & write_bits) == 0 && access != pc::Access::read_only)
      return access_denied;
    return none;
  }

  // Opens `host_name` with `flags` into handle `handle_number`. A pipe is
  // opened without waiting for its other end.
  pc::DosResult<pc::DosHandle> enter(pc::DosHandle handle_number, const std::string& host_name, int flags,
                                     pc::Access access, DosFunction function) {
    const int fd = retry([&] {
      return openat(directory_fd_, host_name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    });
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT && function == DosFunction::open && !directory_missing()) return {0, fail(file_not_found)};
      // A create that meets a link (ELOOP from O_NOFOLLOW) is refused.
      if (error == ELOOP && function == DosFunction::create) return {0, fail(access_denied)};
      return {0, fail(dos_error_for_errno(error, function))};
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
      const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
      ::close(fd);
      return {0, fail(dos_error_for_errno(error, function))};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    handle->access = access;
    handle->device = !S_ISREG(status.st_mode);
    handle->file_device = status.st_dev;
    handle->file_inode = status.st_ino;
    if (!handle->device && access != pc::Access::write_only)
      handle->mapping = std::make_unique<ResidentMapping>(fd, handle->resident);
    handles_[handle_number - first_file_handle] = std::move(handle);
    return {handle_number};
  }

  // Writing 0 bytes: the file ends at the pointer (cut or extended).
  pc::DosResult<uint16_t> cut(Handle& handle) {
    if (handle.device) return {0};
    if (retry([&] { return ftruncate(handle.fd, handle.resident.file_pointer); }) != 0) {
      if (disk_is_full(errno)) return {0};
      return {0, fail(dos_error_for_errno(errno, DosFunction::write))};
    }
    // Every handle of this file loses the bytes beyond the cut, so that a
    // read there through another channel is the short read it is on disk.
    for (const std::unique_ptr<Handle>& other : handles_)
      if (other && other->mapping && other->file_device == handle.file_device &&
          other->file_inode == handle.file_inode)
        other->mapping->cut(handle.resident.file_pointer);
    return {0};
  }

  int directory_fd_;
  int directory_errno_;
  std::array<std::unique_ptr<Handle>, handle_table_size - first_file_handle> handles_;
  uint16_t extended_error_ = none;
  std::vector<pc::FindEntry> found_;
  size_t next_found_ = 0;
};

}  // namespace

std::unique_ptr<pc::Dos> make_host_dos() { return make_host_dos("."); }

std::unique_ptr<pc::Dos> make_host_dos(const std::string& directory) {
  const int directory_fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return std::make_unique<HostDos>(directory_fd, directory_fd < 0 ? errno : 0);
}

}  // namespace host
