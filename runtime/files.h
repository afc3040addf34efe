// File channels: numbered channels on open files, the FileTable that holds
// them, open_file with its five modes, the record and byte-position reads
// with their end-of-file mark, the four-byte decode, the number and line-end
// writes, and the close at the end of the program.
//
// Every operation names its channel by number and raises a run-time error on
// failure. Reads are not cached: each one reads the file as it is at that
// read. A read of a resident file is a few inline loads (pc::copy_resident,
// pc::load_resident_word) and leaves the DOS file pointer alone: a channel
// moves the pointer itself before every DOS call that depends on it, so the
// pointer a read would have left is never seen. A read of anything else
// costs its two DOS calls. Writes go to DOS at once, one call per
// write_number and per write_line_end.
//
// The hot path, a 4-byte record read with its end test and decode on a
// resident channel, is inline and makes no call: the channel found last is
// remembered (one load and a compare find it), the record arrives by one
// typed store, and the end test reads the mark the read just stored. A loop
// can hold the channel in registers (HeldChannel), with no lookup at all
// and no store but the record's.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/held_variable.h"
#include "runtime/numbers.h"
#include "runtime/platform/dos.h"

namespace rt {

static_assert(std::endian::native == std::endian::little, "decode_int32 reads the host's own byte order");

// Mode flags of a channel, tested as bits.
namespace mode_flag {
constexpr uint8_t input = 0x01;
constexpr uint8_t output = 0x02;
constexpr uint8_t random = 0x04;
constexpr uint8_t append = 0x08;
constexpr uint8_t binary = 0x20;
constexpr uint8_t sequential = 0x80;
}  // namespace mode_flag

// What a channel's handle leads to, by DOS's device information.
enum class ChannelKind : uint8_t { disk_file, character_device };

namespace detail {
// Resident bytes of nothing (length 0): what a channel that keeps nothing
// resident points at, so that the inline paths need no null test.
extern pc::ResidentFile nothing_resident;
// Set in Channel::inline_end_key above the channel number.
inline constexpr uint32_t inline_end_key_bit = 0x10000;
}  // namespace detail

// One open file. A Channel and its record buffer are one allocation: the
// buffer's record_length bytes follow the Channel.
struct Channel {
  // The channel opened before this one.
  Channel* link = nullptr;
  // The channel number given to open_file.
  int16 number = 0;
  // DOS's handle of the open file.
  pc::DosHandle handle = 0;
  // Disk file or character device.
  ChannelKind kind = ChannelKind::disk_file;
  // Mode flags of the mode letter (mode_flag).
  uint8_t mode = 0;
  // The access the open finally obtained.
  pc::Access access = pc::Access::read_only;
  // Random mode: the record read last (0 after opening); other modes: the
  // byte offset of the next transfer.
  int32 position = 0;
  // Bytes per record, at least 1.
  int16 record_length = 0;
  // Bytes written since the last line end (sequential modes), or into the
  // record buffer (random mode).
  int16 write_offset = 0;
  // Set by a read that returned fewer bytes than asked for, cleared by one
  // that returned all of them.
  bool end_of_file = false;
  // Input mode: the bytes of the file's start that the open put in the
  // record buffer.
  int16 input_bytes = 0;
  // The handle's resident bytes (random and binary channels on disk files
  // that DOS keeps resident): reads that find their bytes there need no call.
  pc::ResidentFile* resident = nullptr;
  // `resident` on a random channel of 4-byte records, else
  // detail::nothing_resident, whose length test fails: read_record's inline
  // path. Other record lengths are served from the resident bytes too, one
  // call away.
  pc::ResidentFile* resident_words = &detail::nothing_resident;
  // The channel number with bit 16 set when at_end can answer inline
  // (random and binary channels), else 0: at_end's one test.
  uint32_t inline_end_key = 0;

  // The record buffer.
  [[gnu::always_inline]] std::span<uint8_t> record() {
    return {reinterpret_cast<uint8_t*>(this + 1), static_cast<size_t>(record_length)};
  }
  // Puts a 4-byte record in the record buffer as one typed store. It is
  // made through a type of its own, which the compiler knows is not the
  // channel's fields nor any of the program's variables, so none of them
  // has to be loaded again after a read.
  void store_record_word(uint32_t word) { reinterpret_cast<RecordWord*>(this + 1)->word = word; }

 private:
  struct RecordWord {
    uint32_t word;
  };
};
static_assert(sizeof(Channel) % alignof(uint32_t) == 0, "the record buffer takes a 4-byte store");

namespace detail {
// Stands for "no channel found yet" in FileTable::recent: no mode, nothing
// resident, so every inline path it meets goes on to the full checks.
extern Channel no_channel;
}  // namespace detail

// The open channels, most recently opened first.
struct FileTable {
  // The channel opened last, or null.
  Channel* head = nullptr;
  // The channel the last lookup found, or detail::no_channel; never null,
  // so the inline paths test its number without a null test. Reset when
  // that channel is freed. Channel numbers are unique, so it is the one a
  // walk would find.
  Channel* recent = &detail::no_channel;
  // The first channel with `number` from the head, or null.
  [[gnu::always_inline]] Channel* find(int16 number) {
    if (recent->number == number && recent != &detail::no_channel) [[likely]]
      return recent;
    Channel* channel = head;
    while (channel != nullptr && channel->number != number) channel = channel->link;
    if (channel != nullptr) recent = channel;
    return channel;
  }
};

namespace detail {
// The process-wide table of open channels; reached through file_table().
extern FileTable file_table;
// read_record with every check, made through DOS when the record is not
// resident.
void read_record_through_dos(int16 number, int32 record);
// at_end with every check.
int16 at_end_checked(int16 number);
}  // namespace detail

// The process-wide table of open channels.
inline FileTable& file_table() { return detail::file_table; }

namespace detail {
// The channel a HeldChannel of `number` holds: the open channel when its
// reads and end test can be answered inline, else no_channel. Always
// inlined, so that a take-back makes no call.
[[gnu::always_inline]] inline Channel* channel_to_hold(int16 number) {
  Channel* channel = rt::file_table().find(number);
  const bool inline_reads =
      channel != nullptr && channel->inline_end_key == (static_cast<uint16_t>(number) | inline_end_key_bit);
  return inline_reads ? channel : &no_channel;
}
}  // namespace detail

// A string variable bound to bytes of a record buffer: it has no storage of
// its own, so every read into the buffer changes what it holds. Empty until
// bound; valid while its channel is open.
struct FieldVariable {
  // The bound bytes of the record buffer.
  std::string_view text;
  // The bound bytes, as a string operand.
  operator std::string_view() const { return text; }
};

// One variable of a binding statement and its width in bytes.
struct FieldBinding {
  // Bytes bound; negative: run-time error 5.
  int16 width;
  // The variable that shows them.
  FieldVariable& variable;
};

// Opens `name` on channel `number` in the mode of the first letter of `mode`
// (R random, B binary, A append, O output, I input, either case) with
// `record_length` bytes per record, and enters the channel at the head of
// the FileTable. A missing file is created, except in input mode (53).
void open_file(std::string_view mode, int16 number, std::string_view name, int16 record_length);

// A binding statement: binds each variable, in order from the first byte of
// the record buffer, to its width of bytes.
void bind_fields(int16 number, std::initializer_list<FieldBinding> fields);
// A binding statement of one variable.
inline void bind_field(int16 number, int16 width, FieldVariable& variable) { bind_fields(number, {{width, variable}}); }

// Reads record `record` (from 1) of a random channel into its record buffer;
// a short read fills the rest with zeros and sets the end-of-file mark.
// A resident 4-byte record costs a few loads, inline; a resident record of
// another length costs a call and the copy; anything else (a record past
// the resident end, a failure) goes the whole way through DOS.
inline void read_record(int16 number, int32 record) {
  Channel* channel = file_table().recent;
  if (channel->number == number) [[likely]] {
    // Record 0 and negative records give an end beyond 2^33, past every
    // resident file, and go on to the full checks.
    const uint64_t end = (uint64_t{static_cast<uint32_t>(record) - 1u} + 1) * sizeof(uint32_t);
    uint32_t word;
    if (pc::load_resident_word(*channel->resident_words, end, word)) [[likely]] {
      channel->store_record_word(word);
      channel->position = record;
      channel->end_of_file = false;
      return;
    }
  }
  detail::read_record_through_dos(number, record);
}
// A channel that a loop holds in registers, as Held holds a variable
// (held_variable.h): looked up once, and again by take_back() after a
// statement boundary's slow path, since only a handler can close or reopen
// it in between. Its inline reads put the record in the record buffer, so
// the fields show it at once, and keep the channel's position and its
// end-of-file mark in registers; write_back() stores them into the channel
// before a handler or a full read can look. The loop decodes the record
// through the held channel, from the register, when its field is the one
// the channel is held with; that field must show the record's 4 bytes, or
// every read takes the full checks. Between a take_back and the next
// write_back the loop uses the channel only through its HeldChannel. A
// channel that is not open, or whose reads and end test cannot be answered
// inline, is held with nothing resident, so that every read and end test
// takes the full checks, aside from the loop (call_aside).
class HeldChannel {
 public:
  HeldChannel(int16 number, const FieldVariable& field) : number_(number), field_(&field) { take_back(); }
  HeldChannel(const HeldChannel&) = delete;
  HeldChannel& operator=(const HeldChannel&) = delete;

  [[gnu::always_inline]] void take_back() {
    channel_ = detail::channel_to_hold(number_);
    resident_ = channel_->resident_words;
    bytes_ = resident_->bytes;
    // A field that does not show the record as it stands has its bytes
    // decoded: every read takes the full checks, so that it fills them.
    const bool field_shows_record =
        field_->text.data() == reinterpret_cast<const char*>(channel_->record().data()) &&
        field_->text.size() == sizeof(uint32_t);
    limit_ = field_shows_record ? resident_->length.load(std::memory_order_relaxed) : 0;
    position_ = 0;
  }
  [[gnu::always_inline]] void write_back() const {
    if (position_ == 0) return;
    channel_->position = position_;
    channel_->end_of_file = false;
  }
  int16 number() const { return number_; }

 private:
  template <class Holder>
  friend void read_record(Holder& holder, HeldChannel& held, int32 record);
  template <class Holder>
  friend int16 at_end(Holder& holder, const HeldChannel& held);
  template <class Holder>
  friend int32 decode_int32(Holder& holder, const HeldChannel& held, const FieldVariable& field);

  int16 number_;
  const FieldVariable* field_;
  Channel* channel_;
  // The resident bytes of 4-byte records (detail::nothing_resident when
  // there are none), their first byte and how many were there at take_back:
  // the mapping holds at least that many until a DOS call changes it.
  const pc::ResidentFile* resident_;
  const uint8_t* bytes_;
  uint64_t limit_;
  // The record an inline read read last, which left the end-of-file mark
  // clear, and its word, for the decode; 0: none since take_back, so the
  // channel itself knows its mark.
  int32 position_ = 0;
  uint32_t word_ = 0;
};

// read_record on a held channel, in a statement of the loop that `holder`
// holds it for: no lookup and no store but the record's; the whole way
// goes aside.
template <class Holder>
[[gnu::always_inline]] inline void read_record(Holder& holder, HeldChannel& held, int32 record) {
  const uint64_t end = (uint64_t{static_cast<uint32_t>(record) - 1u} + 1) * sizeof(uint32_t);
  uint32_t word;
  if (pc::load_resident_word(*held.resident_, held.bytes_, held.limit_, end, word)) [[likely]] {
    // Record 0 ends beyond 2^33, past every resident file: the position
    // noted is never 0, which lets the compiler answer at_end here.
    if (record == 0) __builtin_unreachable();
    held.channel_->store_record_word(word);
    held.word_ = word;
    held.position_ = record;
    return;
  }
  const int16 number = held.number();
  [[unlikely]] call_aside(holder, [=] { detail::read_record_through_dos(number, record); });
}
// at_end on a held channel: clear after an inline read, else the full
// test, aside.
template <class Holder>
[[gnu::always_inline]] inline int16 at_end(Holder& holder, const HeldChannel& held) {
  if (held.position_ != 0) [[likely]]
    return 0;
  const int16 number = held.number();
  return call_aside(holder, [=] { return detail::at_end_checked(number); });
}
// Reads variable.size() bytes at byte `position` (from 0) of a binary
// channel into `variable`; on a random channel `position` is a record number.
// A short read fills the rest with zeros and sets the end-of-file mark.
void read_at(int16 number, int32 position, std::span<uint8_t> variable);
// read_at of 4 bytes into an int32 variable: the little-endian value there.
// Resident bytes of a binary channel cost a few loads, inline.
inline void read_at(int16 number, int32 position, int32& variable) {
  Channel* channel = file_table().recent;
  if (channel->number == number && channel->resident != nullptr && (channel->mode & mode_flag::binary) &&
      position >= 0) [[likely]] {
    const uint64_t end = uint64_t{static_cast<uint32_t>(position)} + sizeof(int32);
    uint32_t word;
    if (pc::load_resident_word(*channel->resident, end, word)) [[likely]] {
      variable = static_cast<int32>(word);
      channel->position = static_cast<int32>(end);
      channel->end_of_file = false;
      return;
    }
  }
  uint8_t bytes[sizeof(int32)];
  read_at(number, position, std::span<uint8_t>(bytes));
  std::memcpy(&variable, bytes, sizeof variable);
}
// -1 if the channel's end-of-file mark is set, else 0. Inline for random
// and binary channels.
inline int16 at_end(int16 number) {
  const Channel* channel = file_table().recent;
  if (channel->inline_end_key == (static_cast<uint16_t>(number) | detail::inline_end_key_bit)) [[likely]]
    return __builtin_expect(channel->end_of_file, false) ? -1 : 0;  // a loop's end, met once
  return detail::at_end_checked(number);
}

// The first four bytes of `text` as a signed little-endian integer; fewer
// than four bytes: run-time error 5. Costs one load.
inline int32 decode_int32(std::string_view text) {
  if (text.size() < sizeof(int32)) [[unlikely]]
    raise_run_error(error_code::illegal_function_call);
  int32 value;
  std::memcpy(&value, text.data(), sizeof value);
  return value;
}
// decode_int32 of `field` in a statement of the loop that `holder` holds
// `held` for: the record an inline read left in a register when the field
// shows it, else the field's bytes, aside.
template <class Holder>
[[gnu::always_inline]] inline int32 decode_int32(Holder& holder, const HeldChannel& held, const FieldVariable& field) {
  if (&field == held.field_ && held.position_ != 0) [[likely]]
    return static_cast<int32>(held.word_);
  return call_aside(holder, [&field] { return decode_int32(field.text); });
}

// Writes the plain rendering of `value` (15 digits, sign position and one
// trailing blank): one DOS write on a sequential channel, into the record
// buffer on a random channel.
void write_number(int16 number, float80 value);
// Writes integer_rendering(value) (every digit, in the frame of the plain
// rendering) as write_number writes its text.
void write_integer(int16 number, int64 value);
// Ends the line of a write statement with CR LF, as one DOS write.
void write_line_end(int16 number);

// Closes every channel from the head (an output file ends where writing
// stopped); the first failure stops the loop and is not reported. The file
// channels' end step.
void close_all_channels();
// Forgets every channel without closing its handle (program start: what an
// earlier run left behind belongs to another machine).
void reset_file_table();

}  // namespace rt
