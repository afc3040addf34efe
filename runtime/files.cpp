// File channels. Each operation checks its channel and arguments in the
// order the failure table gives, then makes its DOS calls through the
// platform-call rule. The open is written as steps that return a run-time
// error code instead of raising it, because a failed open must leave the
// FileTable as it found it before the error is raised (raising runs the end
// steps, which would otherwise close the half-opened channel).
//
// A read of a resident file is served by pc::copy_resident without a call
// into the machine. It cannot fail and no critical error can occur in it, so
// the platform-call rule would find success; the two calls it stands for are
// made only when it cannot serve the read, and they begin with the seek, as
// every DOS call of a channel that depends on the file pointer does.
#include "runtime/files.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "runtime/format.h"
#include "runtime/program.h"

namespace rt {

namespace {

using namespace error_code;

// The end-of-file marker byte of text files (Ctrl+Z).
constexpr uint8_t end_of_file_marker = 0x1A;
// Mode "a" looks for an end-of-file marker in this many last bytes.
constexpr uint32_t append_scan_bytes = 256;
// open_file keeps at most this many characters of a name.
constexpr size_t longest_name = 255;
// The line end of a write statement.
constexpr std::string_view line_end = "\r\n";

// One mode letter: its flags, the accesses tried in order, and whether the
// given record length is replaced by 1.
struct ModeRow {
  char letter;
  uint8_t flags;
  std::array<pc::Access, 3> accesses;
  uint8_t access_count;
  bool record_length_one;
};

using pc::Access;
constexpr std::array<ModeRow, 5> mode_rows = {{
    {'R', mode_flag::random, {Access::read_write, Access::write_only, Access::read_only}, 3, false},
    {'B', mode_flag::binary, {Access::read_write, Access::write_only, Access::read_only}, 3, true},
    {'A', mode_flag::sequential | mode_flag::append, {Access::read_write}, 1, true},
    {'O', mode_flag::sequential | mode_flag::output, {Access::write_only}, 1, true},
    {'I', mode_flag::sequential | mode_flag::input, {Access::read_only}, 1, false},
}};

// The row of the first letter of `mode`, or null.
const ModeRow* mode_row(std::string_view mode) {
  if (mode.empty()) return nullptr;
  const char letter = static_cast<char>(mode[0] >= 'a' && mode[0] <= 'z' ? mode[0] - 'a' + 'A' : mode[0]);
  for (const ModeRow& row : mode_rows)
    if (row.letter == letter) return &row;
  return nullptr;
}

// The name as open_file hands it to DOS: upper-cased, at most 255 characters.
std::string dos_name(std::string_view name) {
  std::string upper(name.substr(0, longest_name));
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// A DOS call through the platform-call rule, reporting instead of raising:
// stores the result in `value` and returns the run-time error code (0: success).
template <class Call, class T>
uint8_t try_dos(Call&& call, T& value) {
  PlatformFailure failure;
  value = platform_call(failure, call).value;
  return failure.code;
}

// A DOS call through the platform-call rule; its failure is raised.
template <class Call>
auto call_dos(Call&& call) {
  PlatformFailure failure;
  auto result = platform_call(failure, call);
  if (failure) raise_run_error(failure.code);
  return result.value;
}

// A DOS call through the platform-call rule whose result has no value.
template <class Call>
uint8_t try_dos_void(Call&& call) {
  PlatformFailure failure;
  platform_call(failure, call);
  return failure.code;
}

pc::Dos& machine_dos() { return machine().dos(); }

Channel* allocate_channel(int16 record_length) {
  void* block = ::operator new(sizeof(Channel) + static_cast<size_t>(record_length));
  Channel* channel = new (block) Channel;
  channel->record_length = record_length;
  std::fill_n(channel->record().data(), record_length, uint8_t{0});
  return channel;
}

void free_channel(Channel* channel) {
  if (file_table().recent == channel) file_table().recent = &detail::no_channel;
  channel->~Channel();
  ::operator delete(channel);
}

void unlink_channel(Channel* channel) {
  for (Channel** link = &file_table().head; *link != nullptr; link = &(*link)->link)
    if (*link == channel) {
      *link = channel->link;
      return;
    }
}

// Whether a failed open has a handle to give back.
enum class HandleState : uint8_t { none, open };

// Steps 6 and 7 of the open: the handle, with the mode's access fallbacks
// and the create of a missing file, and the channel's kind.
uint8_t open_handle(Channel& channel, const ModeRow& row, const std::string& name, HandleState& state) {
  pc::Dos& dos = machine_dos();
  for (uint8_t attempt = 0; attempt < row.access_count; ++attempt) {
    const Access access = row.accesses[attempt];
    const uint8_t code = try_dos([&] { return dos.open(name, access); }, channel.handle);
    if (code == 0) {
      channel.access = access;
      break;
    }
    if (code == file_not_found) {
      if (row.flags & mode_flag::input) return file_not_found;
      if (const uint8_t create_code = try_dos([&] { return dos.create(name); }, channel.handle)) return create_code;
      channel.access = Access::read_write;
      break;
    }
    if ((row.flags & mode_flag::sequential) || attempt + 1 == row.access_count) return code;
  }
  state = HandleState::open;
  uint16_t device_info = 0;
  if (const uint8_t code = try_dos([&] { return dos.device_info(channel.handle); }, device_info)) return code;
  channel.kind = (device_info & pc::device_info_character_device) ? ChannelKind::character_device
                                                                  : ChannelKind::disk_file;
  return 0;
}

// Moves the file pointer to `offset` from the start.
uint8_t seek_to(const Channel& channel, uint32_t offset) {
  uint32_t reached = 0;
  return try_dos([&] { return machine_dos().seek(channel.handle, static_cast<int32_t>(offset), pc::SeekOrigin::start); },
                 reached);
}

// Writes 0 bytes at the file pointer: the file ends there.
uint8_t cut_file(const Channel& channel) {
  uint16_t written = 0;
  return try_dos([&] { return machine_dos().write(channel.handle, {}); }, written);
}

// Append positioning: the first end-of-file marker in the last 256 bytes, or
// the end. A marker found is cut off with everything after it, so that
// what followed it cannot stay behind the appended text.
uint8_t position_for_append(Channel& channel) {
  if (channel.kind != ChannelKind::disk_file) return bad_file_mode;
  pc::Dos& dos = machine_dos();
  uint32_t length = 0;
  if (const uint8_t code = try_dos([&] { return dos.seek(channel.handle, 0, pc::SeekOrigin::end); }, length))
    return code;
  uint32_t offset = length > append_scan_bytes ? length - append_scan_bytes : 0;
  if (const uint8_t code = seek_to(channel, offset)) return code;
  bool marker_found = false;
  for (; offset < length; ++offset) {
    uint8_t byte = 0;
    uint16_t count = 0;
    if (const uint8_t code = try_dos([&] { return dos.read(channel.handle, std::span<uint8_t>(&byte, 1)); }, count))
      return code;
    if (count == 0) break;
    if (byte == end_of_file_marker) {
      marker_found = true;
      break;
    }
  }
  if (const uint8_t code = seek_to(channel, offset)) return code;
  if (marker_found)
    if (const uint8_t code = cut_file(channel)) return code;
  channel.position = static_cast<int32>(offset);
  return 0;
}

// Step 8 of the open: where the file pointer starts.
uint8_t position_file(Channel& channel) {
  if (channel.mode & mode_flag::output) {
    if (const uint8_t code = seek_to(channel, 0)) return code;
    return cut_file(channel);
  }
  if (channel.mode & mode_flag::append) return position_for_append(channel);
  if (const uint8_t code = seek_to(channel, 0)) return code;
  if (channel.mode & mode_flag::input) {
    uint16_t count = 0;
    if (const uint8_t code = try_dos([&] { return machine_dos().read(channel.handle, channel.record()); }, count))
      return code;
    channel.input_bytes = static_cast<int16>(count);
  }
  return 0;
}

// A failed open after the channel was entered: the channel leaves the table
// and its handle is closed (a file the open created stays), then the error.
[[noreturn]] void fail_open(Channel* channel, HandleState state, uint8_t code) {
  unlink_channel(channel);
  if (state == HandleState::open) try_dos_void([&] { return machine_dos().close(channel->handle); });
  free_channel(channel);
  raise_run_error(code);
}

Channel& open_channel(int16 number) {
  Channel* channel = file_table().find(number);
  if (channel == nullptr) [[unlikely]]
    raise_run_error(bad_file_number);
  return *channel;
}

// Byte offset of record `record` (at least 1): (record - 1) x record length.
// The product record x record length must fit in 32 bits, so with 4-byte
// records the highest record accepted is 1073741823.
uint32_t record_offset(const Channel& channel, int32 record) {
  if (record < 1) raise_run_error(bad_record_number);
  const uint64_t length = static_cast<uint16_t>(channel.record_length);
  const uint64_t product = uint64_t{static_cast<uint32_t>(record)} * length;
  if (product > UINT32_MAX) raise_run_error(bad_record_number);
  return static_cast<uint32_t>(product - length);
}

// Moves the file pointer to `offset` and reads target.size() bytes into
// `target` through the two DOS calls; a short read fills the rest with
// zeros and sets the end-of-file mark, a full one clears it. Returns the
// bytes read.
[[gnu::noinline]] uint32_t transfer_through_dos(Channel& channel, uint32_t offset, std::span<uint8_t> target) {
  pc::Dos& dos = machine_dos();
  call_dos([&] { return dos.seek(channel.handle, static_cast<int32_t>(offset), pc::SeekOrigin::start); });
  const uint16_t count = call_dos([&] { return dos.read(channel.handle, target); });
  std::fill(target.begin() + count, target.end(), uint8_t{0});
  channel.end_of_file = count < target.size();
  return count;
}

// The same transfer, served from the resident bytes when they hold it all.
inline uint32_t transfer(Channel& channel, uint32_t offset, std::span<uint8_t> target) {
  if (channel.resident != nullptr && pc::copy_resident(*channel.resident, offset, target)) [[likely]] {
    channel.end_of_file = false;
    return static_cast<uint32_t>(target.size());
  }
  return transfer_through_dos(channel, offset, target);
}

// Writes `text` on a channel that takes writes: one DOS write at the file
// pointer (sequential), or a copy at the write offset (random).
void write_text(Channel& channel, std::string_view text) {
  if (channel.mode & mode_flag::random) {
    if (channel.write_offset + text.size() > static_cast<size_t>(channel.record_length)) raise_run_error(field_overflow);
    std::memcpy(channel.record().data() + channel.write_offset, text.data(), text.size());
    channel.write_offset = static_cast<int16>(channel.write_offset + text.size());
    return;
  }
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const uint16_t written = call_dos([&] { return machine_dos().write(channel.handle, bytes); });
  channel.position = static_cast<int32>(static_cast<uint32_t>(channel.position) + written);
  channel.write_offset = static_cast<int16>(channel.write_offset + written);
  if (written < text.size()) raise_run_error(disk_full);
}

// The channel of a write: open, and neither binary nor input.
Channel& writable_channel(int16 number) {
  Channel& channel = open_channel(number);
  if (channel.mode & (mode_flag::binary | mode_flag::input)) raise_run_error(bad_file_mode);
  return channel;
}

}  // namespace

pc::ResidentFile detail::nothing_resident;
Channel detail::no_channel;
FileTable detail::file_table;

void open_file(std::string_view mode, int16 number, std::string_view name, int16 record_length) {
  register_end_step(EndStep::file_channels, close_all_channels);
  const ModeRow* row = mode_row(mode);
  if (row == nullptr) raise_run_error(bad_file_mode);
  const std::string upper_name = dos_name(name);
  if (upper_name.empty() || upper_name.find_first_of("*?") != std::string::npos) raise_run_error(bad_file_name);
  if (row->record_length_one) record_length = 1;
  if (record_length < 1) raise_run_error(illegal_function_call);
  if (file_table().find(number) != nullptr) raise_run_error(file_already_open);

  Channel* channel = allocate_channel(record_length);
  channel->link = file_table().head;
  file_table().head = channel;
  channel->number = number;
  channel->mode = row->flags;
  HandleState state = HandleState::none;
  if (const uint8_t code = open_handle(*channel, *row, upper_name, state)) fail_open(channel, state, code);
  if (const uint8_t code = position_file(*channel)) fail_open(channel, state, code);
  if ((channel->mode & (mode_flag::random | mode_flag::binary)) && channel->kind == ChannelKind::disk_file)
    channel->resident = machine_dos().resident_file(channel->handle);
  if ((channel->mode & mode_flag::random) && channel->record_length == sizeof(uint32_t) && channel->resident != nullptr)
    channel->resident_words = channel->resident;
  if (channel->mode & (mode_flag::random | mode_flag::binary))
    channel->inline_end_key = static_cast<uint16_t>(number) | detail::inline_end_key_bit;
}

void bind_fields(int16 number, std::initializer_list<FieldBinding> fields) {
  Channel& channel = open_channel(number);
  int offset = 0;
  for (const FieldBinding& field : fields) {
    if (field.width < 0) raise_run_error(illegal_function_call);
    if (offset + field.width > channel.record_length) raise_run_error(field_overflow);
    field.variable.text = {reinterpret_cast<const char*>(channel.record().data()) + offset,
                           static_cast<size_t>(field.width)};
    offset += field.width;
  }
}

void detail::read_record_through_dos(int16 number, int32 record) {
  Channel& channel = open_channel(number);
  if (!(channel.mode & mode_flag::random) || channel.kind != ChannelKind::disk_file) [[unlikely]]
    raise_run_error(bad_file_mode);
  channel.position = record;
  transfer(channel, record_offset(channel, record), channel.record());
}

void read_at(int16 number, int32 position, std::span<uint8_t> variable) {
  Channel& channel = open_channel(number);
  if (channel.mode & mode_flag::random) {
    if (variable.size() > static_cast<size_t>(channel.record_length)) raise_run_error(bad_record_length);
    if (channel.kind != ChannelKind::disk_file) raise_run_error(bad_file_mode);
    channel.position = position;
    transfer(channel, record_offset(channel, position), variable);
    return;
  }
  if (!(channel.mode & mode_flag::binary) || channel.kind != ChannelKind::disk_file) raise_run_error(bad_file_mode);
  if (position < 0) raise_run_error(bad_record_number);
  const uint32_t count = transfer(channel, static_cast<uint32_t>(position), variable);
  channel.position = static_cast<int32>(static_cast<uint32_t>(position) + count);
}

int16 detail::at_end_checked(int16 number) {
  Channel& channel = open_channel(number);
  if (channel.mode & (mode_flag::output | mode_flag::append)) raise_run_error(bad_file_mode);
  if (channel.mode & mode_flag::input) {
    const bool exhausted = channel.input_bytes == 0 || channel.record()[0] == end_of_file_marker;
    return exhausted ? -1 : 0;
  }
  return channel.end_of_file ? -1 : 0;
}

void write_number(int16 number, float80 value) {
  Channel& channel = writable_channel(number);
  write_text(channel, plain_rendering(value, DigitBudget::long_integer));
}

void write_integer(int16 number, int64 value) {
  Channel& channel = writable_channel(number);
  write_text(channel, integer_rendering(value));
}

void write_line_end(int16 number) {
  Channel& channel = writable_channel(number);
  write_text(channel, line_end);
  if (channel.mode & mode_flag::sequential) channel.write_offset = 0;
}

void close_all_channels() {
  pc::Dos& dos = machine_dos();
  while (Channel* channel = file_table().head) {
    if ((channel->mode & mode_flag::output) && cut_file(*channel) != 0) return;
    if (try_dos_void([&] { return dos.close(channel->handle); }) != 0) return;
    file_table().head = channel->link;
    free_channel(channel);
  }
}

void reset_file_table() {
  while (Channel* channel = file_table().head) {
    file_table().head = channel->link;
    free_channel(channel);
  }
}

}  // namespace rt
