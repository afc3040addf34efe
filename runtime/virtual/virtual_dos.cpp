// The virtual disk is one directory: a map of entries ordered by name
// without regard to case, so a lookup in any case finds the entry and a
// listing comes out in a fixed order. The current directory lists "." and
// ".." first, as a subdirectory does under DOS. A failure asked for by a
// test is taken by the next call of its kind and then forgotten.
#include "runtime/virtual/virtual_dos.h"

#include <algorithm>

namespace virt {

namespace {

using namespace pc::dos_error;

// Handles 0..4 are the standard devices; files start at 5.
constexpr pc::DosHandle first_file_handle = 5;
// Bits 0-5 of a disk file's device information: its drive (0 = A:); the
// virtual disk is C:.
constexpr uint16_t drive_c = 2;
// The drive the critical errors of the virtual disk concern.
constexpr const char* disk_drive = "C";

}  // namespace

// Each DOS call below starts here. True means the call must return at once with `error`; on false
// `error` stays unset and must not be read.
bool VirtualDos::intercept(DosCall call, uint16_t& error) {
  const int count = ++call_counts_[call];
  // An action is moved out and erased before it runs, and the lookup starts over each time, so an
  // action may itself change during_calls_. `count` is a local copy, so a nested call of the same
  // kind does not alter which actions are due.
  for (auto due = during_calls_.find({call, count}); due != during_calls_.end(); due = during_calls_.find({call, count})) {
    std::function<void()> action = std::move(due->second);
    during_calls_.erase(due);
    action();
  }
  // Looked up after the actions, so an action can still make this very call fail.
  const auto it = injections_.find(call);
  if (it == injections_.end()) return false;
  // Copied and erased before it takes effect, so calls made while the critical error is handled do
  // not meet the same failure again.
  const Injection injection = it->second;
  injections_.erase(it);
  if (injection.critical_kind) {
    raise_critical_error({*injection.critical_kind, disk_drive});
    // The caller then returns an empty result with code none: the failure is reported through
    // raise_critical_error, not through the result.
    error = none;
  } else {
    error = fail(*injection.dos_error);
  }
  return true;
}

// `count` is the running number of the call among those of its kind, the first being 1, not a
// distance from now; a number already passed does not match.
void VirtualDos::during_call(DosCall call, int count, std::function<void()> action) {
  during_calls_.emplace(std::make_pair(call, count), std::move(action));
}

// Records the code as the extended error and hands it back, so that an error return does both in
// one expression.
uint16_t VirtualDos::fail(uint16_t dos_error) {
  extended_error_ = dos_error;
  return dos_error;
}

VirtualDos::OpenFile* VirtualDos::open_file(pc::DosHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

// The lowest free number wins: with 5 and 7 open and a limit of 8 the result is 6. The limit
// itself is not a valid handle.
std::optional<pc::DosHandle> VirtualDos::free_handle() const {
  for (pc::DosHandle handle = first_file_handle; handle < handle_limit_; ++handle)
    if (!handles_.contains(handle)) return handle;
  return std::nullopt;
}

// The handle points at the entry inside disk_, so the entry must stay in its node while the handle
// is open. Handles on one file share its bytes, but each has its own pointer.
pc::DosHandle VirtualDos::enter_handle(pc::DosHandle handle, Entry& entry, pc::Access access) {
  handles_[handle] = OpenFile{&entry, access, 0};
  return handle;
}

pc::DosResult<pc::DosHandle> VirtualDos::open(std::string_view name, pc::Access access) {
  if (uint16_t error; intercept(DosCall::open, error)) return {0, error};
  if (!pc::is_plain_name(name)) return {0, fail(path_not_found)};
  const auto it = disk_.find(name);
  if (it == disk_.end()) return {0, fail(file_not_found)};
  Entry& entry = it->second;
  if (entry.attributes & pc::attribute::directory) return {0, fail(access_denied)};
  if ((entry.attributes & pc::attribute::read_only) && access != pc::Access::read_only)
    return {0, fail(access_denied)};
  const std::optional<pc::DosHandle> handle = free_handle();
  if (!handle) return {0, fail(too_many_open_files)};
  return {enter_handle(*handle, entry, access)};
}

pc::DosResult<pc::DosHandle> VirtualDos::create(std::string_view name) {
  if (uint16_t error; intercept(DosCall::create, error)) return {0, error};
  if (!pc::is_plain_name(name)) return {0, fail(path_not_found)};
  auto it = disk_.find(name);
  if (it != disk_.end() && (it->second.attributes & (pc::attribute::directory | pc::attribute::read_only)))
    return {0, fail(access_denied)};
  // Secured before the disk is touched, so running out of handles neither empties an existing file
  // nor leaves a new one behind.
  const std::optional<pc::DosHandle> handle = free_handle();
  if (!handle) return {0, fail(too_many_open_files)};
  if (it == disk_.end()) it = disk_.emplace(pc::upper_case_name(name), Entry{}).first;
  Entry& entry = it->second;
  if (!entry.device) {
    // The sum is capped at UINT32_MAX: with 4294967290 bytes free, clearing a 10-byte file adds
    // only 5.
    free_bytes_ += static_cast<uint32_t>(std::min<size_t>(entry.bytes.size(), UINT32_MAX - free_bytes_));
    entry.bytes.clear();
    entry.attributes = pc::attribute::archive;
  }
  return {enter_handle(*handle, entry, pc::Access::read_write)};
}

pc::DosResult<uint16_t> VirtualDos::read(pc::DosHandle handle, std::span<uint8_t> buffer) {
  if (uint16_t error; intercept(DosCall::read, error)) return {0, error};
  OpenFile* file = open_file(handle);
  if (file == nullptr) return {0, fail(invalid_handle)};
  if (file->access == pc::Access::write_only) return {0, fail(access_denied)};
  const std::string& bytes = file->entry->bytes;
  // A seek may leave the pointer past the end; returning zero bytes without an error here also
  // keeps the subtraction below from wrapping.
  if (file->entry->device || file->pointer >= bytes.size()) return {0};
  const size_t count = std::min(buffer.size(), bytes.size() - file->pointer);
  std::copy_n(bytes.begin() + file->pointer, count, buffer.begin());
  file->pointer += static_cast<uint32_t>(count);
  return {static_cast<uint16_t>(count)};
}

// A full disk gives a short count, not an error code, so the caller has to compare the count with
// what it asked for.
pc::DosResult<uint16_t> VirtualDos::write(pc::DosHandle handle, std::span<const uint8_t> bytes) {
  if (uint16_t error; intercept(DosCall::write, error)) return {0, error};
  OpenFile* file = open_file(handle);
  if (file == nullptr) return {0, fail(invalid_handle)};
  if (file->access == pc::Access::read_only) return {0, fail(access_denied)};
  if (file->entry->device) return {static_cast<uint16_t>(bytes.size())};
  std::string& contents = file->entry->bytes;
  const uint64_t old_size = contents.size();
  // The file's new end: the pointer plus what fits on the disk; writing
  // nothing cuts the file at the pointer (or extends it to there).
  const uint64_t wanted_end = uint64_t{file->pointer} + bytes.size();
  // Only growth uses free space. With 100 bytes in the file, the pointer at 90, 50 bytes to write
  // and 20 free, the end is 120 and 30 bytes are written.
  const uint64_t end = wanted_end > old_size ? std::min(wanted_end, old_size + free_bytes_) : wanted_end;
  // Zero when the free space cannot even bridge the gap up to a pointer beyond the end; the file
  // then stays as it was.
  const size_t written = end > file->pointer ? static_cast<size_t>(end - file->pointer) : 0;
  if (bytes.empty()) {
    contents.resize(static_cast<size_t>(end));
  } else if (written > 0) {
    // The maximum keeps the tail when the write ends inside the file; a gap before the pointer is
    // filled with zero bytes.
    contents.resize(std::max(static_cast<size_t>(end), contents.size()));
    std::copy_n(bytes.begin(), written, contents.begin() + file->pointer);
    file->pointer += static_cast<uint32_t>(written);
  }
  // Growth never exceeds free_bytes_, because `end` was limited by it above, so the subtraction
  // cannot wrap.
  if (contents.size() > old_size)
    free_bytes_ -= static_cast<uint32_t>(contents.size() - old_size);
  else
    free_bytes_ += static_cast<uint32_t>(std::min<uint64_t>(old_size - contents.size(), UINT32_MAX - free_bytes_));
  return {static_cast<uint16_t>(written)};
}

pc::DosResult<uint32_t> VirtualDos::seek(pc::DosHandle handle, int32_t offset, pc::SeekOrigin origin) {
  if (uint16_t error; intercept(DosCall::seek, error)) return {0, error};
  OpenFile* file = open_file(handle);
  if (file == nullptr) return {0, fail(invalid_handle)};
  if (file->entry->device) return {0};
  uint32_t base = 0;
  switch (origin) {
    case pc::SeekOrigin::start: base = 0; break;
    case pc::SeekOrigin::current: base = file->pointer; break;
    case pc::SeekOrigin::end: base = static_cast<uint32_t>(file->entry->bytes.size()); break;
    default: return {0, fail(invalid_function)};
  }
  // The pointer is 32 bits wide (CX:DX); the sum wraps as DOS's does.
  file->pointer = base + static_cast<uint32_t>(offset);
  return {file->pointer};
}

pc::DosResult<void> VirtualDos::close(pc::DosHandle handle) {
  if (uint16_t error; intercept(DosCall::close, error)) return {error};
  if (handles_.erase(handle) == 0) return {fail(invalid_handle)};
  return {};
}

pc::DosResult<uint16_t> VirtualDos::device_info(pc::DosHandle handle) {
  if (uint16_t error; intercept(DosCall::device_info, error)) return {0, error};
  const OpenFile* file = open_file(handle);
  if (file == nullptr) return {0, fail(invalid_handle)};
  return {file->entry->device ? pc::device_info_character_device : drive_c};
}

// Collects all matches at once; find_next only walks that list, so later changes to the disk do
// not show in it. There is one list, so a new search replaces the one before, even when its
// pattern is rejected.
pc::DosResult<pc::FindEntry> VirtualDos::find_first(std::string_view pattern, uint8_t attributes) {
  if (uint16_t error; intercept(DosCall::find, error)) return {{}, error};
  found_.clear();
  next_found_ = 0;
  const std::optional<pc::FindPattern> parsed = pc::FindPattern::parse(pattern);
  if (!parsed) return {{}, fail(path_not_found)};
  auto consider = [&](const std::string& name, uint8_t entry_attributes, size_t size) {
    if (pc::attributes_match(entry_attributes, attributes) && parsed->matches(name))
      found_.push_back({name, entry_attributes, static_cast<uint32_t>(size)});
  };
  consider(".", pc::attribute::directory, 0);
  consider("..", pc::attribute::directory, 0);
  for (const auto& [name, entry] : disk_)
    if (!entry.device) consider(name, entry.attributes, entry.bytes.size());
  if (found_.empty()) return {{}, fail(no_more_files)};
  return {found_[next_found_++]};
}

// Counts as the same kind of call as find_first, so call numbers and requested failures for find
// cover both.
pc::DosResult<pc::FindEntry> VirtualDos::find_next() {
  if (uint16_t error; intercept(DosCall::find, error)) return {{}, error};
  if (next_found_ >= found_.size()) return {{}, fail(no_more_files)};
  return {found_[next_found_++]};
}

// Sets up the disk directly: it passes no intercept and leaves free_bytes_ unchanged.
void VirtualDos::add_file(std::string_view name, std::string_view bytes, uint8_t attributes) {
  // An entry of the same name keeps its node, so open handles still reach it.
  auto it = disk_.find(name);
  if (it == disk_.end()) {
    it = disk_.emplace(std::string(name), Entry{}).first;
  } else if (it->first != name) {
    // A map key cannot be changed in place, so a new spelling of the name goes in through the
    // extracted node, which keeps the entry's address.
    auto node = disk_.extract(it);
    node.key() = std::string(name);
    it = disk_.insert(std::move(node)).position;
  }
  // Replaces the device flag too; handles already open keep their pointers, which may now lie past
  // the end.
  it->second = Entry{std::string(bytes), attributes, false};
}

void VirtualDos::add_directory(std::string_view name, uint8_t attributes) {
  add_file(name, {}, static_cast<uint8_t>(attributes | pc::attribute::directory));
}

void VirtualDos::add_device(std::string_view name) {
  add_file(name, {}, 0);
  // Set afterwards, because add_file clears the flag.
  disk_.find(name)->second.device = true;
}

std::optional<std::string> VirtualDos::file_contents(std::string_view name) const {
  const auto it = disk_.find(name);
  if (it == disk_.end() || it->second.device || (it->second.attributes & pc::attribute::directory))
    return std::nullopt;
  return it->second.bytes;
}

// Includes directories and devices, but not the "." and ".." that find_first adds.
std::vector<std::string> VirtualDos::names() const {
  std::vector<std::string> listing;
  for (const auto& [name, entry] : disk_) listing.push_back(name);
  return listing;
}

// Each kind of call has one slot, shared with critical_error_next: a later request replaces one
// still waiting.
void VirtualDos::fail_next(DosCall call, uint16_t dos_error) { injections_[call] = {dos_error, std::nullopt}; }

void VirtualDos::critical_error_next(DosCall call, uint8_t failure_kind) {
  injections_[call] = {std::nullopt, failure_kind};
}

// Calls that were made to fail are counted too, since intercept counts before it looks for a
// failure.
int VirtualDos::call_count(DosCall call) const {
  const auto it = call_counts_.find(call);
  return it == call_counts_.end() ? 0 : it->second;
}

}  // namespace virt
