// The keyboard as the PC sees it: key events with scan code, character code
// and the BIOS shift-state byte; the keyboard interrupt (09h) with one hook
// that the run-time services install; the BIOS handler behind it, which
// keeps the 16-key BIOS buffer that the line editor reads (interrupt 16h).
//
// Events arrive on the front end's thread (the interrupt side); the buffer
// is read on the program's thread. The shift state and the previous scan
// byte are atomics; the buffer is a queue with one side on each thread,
// kept by atomic counts.
//
// Behind the 16 keys of the BIOS buffer a machine may keep more: a key that
// the BIOS handler finds no room for is then held, in order, and moved into
// the buffer as the program takes keys, so nothing typed ahead is lost. The
// PC holds none (a key for a full buffer is dropped); the host holds many.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace pc {

// Bits of the BIOS keyboard flag byte at 0040:0017.
namespace shift {
constexpr uint8_t right_shift = 0x01;
constexpr uint8_t left_shift = 0x02;
constexpr uint8_t ctrl = 0x04;
constexpr uint8_t alt = 0x08;
constexpr uint8_t scroll_lock = 0x10;
constexpr uint8_t num_lock = 0x20;
constexpr uint8_t caps_lock = 0x40;
constexpr uint8_t insert = 0x80;
}  // namespace shift

// Make codes of scan code set 1 (the codes the keyboard controller hands the
// PC at port 60h) for the keys the suite names.
namespace scan {
constexpr uint8_t escape = 0x01;
constexpr uint8_t backspace = 0x0E;
constexpr uint8_t tab = 0x0F;
constexpr uint8_t enter = 0x1C;
constexpr uint8_t f1 = 0x3B;  // F1..F10 are 3Bh..44h
constexpr uint8_t f10 = 0x44;
constexpr uint8_t scroll_lock = 0x46;  // with Ctrl alone: Ctrl+Break
constexpr uint8_t home = 0x47;
constexpr uint8_t up = 0x48;
constexpr uint8_t page_up = 0x49;
constexpr uint8_t left = 0x4B;
constexpr uint8_t right = 0x4D;
constexpr uint8_t end = 0x4F;
constexpr uint8_t down = 0x50;
constexpr uint8_t page_down = 0x51;
constexpr uint8_t insert = 0x52;
constexpr uint8_t del = 0x53;
constexpr uint8_t f11 = 0x57;
constexpr uint8_t f12 = 0x58;
// Bit 7 of a scan byte marks a key release.
constexpr uint8_t release_bit = 0x80;
// Prefix byte of the grey keys of an enhanced keyboard.
constexpr uint8_t extended_prefix = 0xE0;
}  // namespace scan

// One key press or release.
struct KeyEvent {
  uint8_t scan_code = 0;    // make code; a release has scan::release_bit set
  uint8_t character = 0;    // character code the BIOS stores for it (0: none)
  uint8_t shift_state = 0;  // BIOS flag byte while the key goes down
  enum class Prefix : uint8_t { none, extended } prefix = Prefix::none;
};

// One entry of the BIOS keyboard buffer (AL, AH of interrupt 16h).
struct BiosKey {
  uint8_t character = 0;
  uint8_t scan_code = 0;
  bool operator==(const BiosKey&) const = default;
};

// How the program has shown that it takes keys: not yet, through key traps
// (it switched one on), or from the buffer (it waited for a key). It only
// rises, in this order.
enum class KeyDemand : uint8_t { none, trapped, read };

// A front end whose keys carry no time of their own (the bytes of a pipe)
// types them only as the program is ready for them. The keyboard tells it,
// on the program's thread, when the demand rises and when a key is taken.
class PacedKeySource {
 public:
  virtual ~PacedKeySource() = default;
  // The demand rose to `demand`; returns once the keys the source has at
  // hand have been delivered (as far as there is room for them).
  virtual void demand_rose(KeyDemand demand) = 0;
  // The program took a key from the buffer.
  virtual void key_taken() = 0;
};

class Keyboard {
 public:
  // The BIOS buffer holds 16 keys (the ring at 0040:001E).
  static constexpr int buffer_capacity = 16;

  // What the installed hook decides for one interrupt.
  enum class HookResult : uint8_t { pass_on, swallow };
  // The hook of interrupt 09h: sees the scan byte of port 60h; `pass_on`
  // hands the interrupt to the BIOS handler, `swallow` ends it there.
  using Hook = HookResult (*)(Keyboard& keyboard, uint8_t scan_byte);

  // Interrupt side: delivers one event (the one narrow call of a front end):
  // sets the shift-state byte, then runs the interrupt chain for the prefix
  // byte, if any, and the scan byte. Returns once the chain has run.
  void deliver(const KeyEvent& event);
  // Interrupt side: delivers the press and then the release of each of
  // `presses`, in order, each through the whole chain as deliver() does,
  // with one hold of the delivery lock for them all. The keys it stores in
  // the buffer reach the program together, once the last has run.
  void deliver_strokes(std::span<const KeyEvent> presses);

  // Installs the hook of interrupt 09h (replacing none: one hook at a time).
  void install_hook(Hook hook) { hook_.store(hook); }
  // Restores the BIOS handler alone.
  void remove_hook() { hook_.store(nullptr); }

  // The BIOS keyboard flag byte (0040:0017).
  uint8_t shift_state() const { return shift_state_.load(std::memory_order_relaxed); }
  // The scan byte of the interrupt before the current one.
  uint8_t previous_scan_byte() const { return previous_scan_byte_.load(std::memory_order_relaxed); }

  // The BIOS handler: stores the key of the current event in the buffer;
  // when the buffer is full the key is held behind it while fewer than
  // held_capacity() keys are held, else dropped (as the BIOS beeps and
  // drops it). Called by a hook that passes the interrupt on.
  void bios_handler(uint8_t scan_byte);

  // How many keys may wait behind a full buffer (0 on the PC). Set before
  // keys arrive.
  void set_held_capacity(size_t keys);
  size_t held_capacity() const { return slots_.size() - buffer_capacity; }
  // The number of keys waiting behind the full buffer.
  size_t held_keys() const;
  // The keys in the buffer and behind it together. It falls by one with
  // each key taken, so every count on the way down is seen by the take
  // that reaches it.
  size_t queued_keys() const;
  // Program side: the same count where it is `limit` or less, else some
  // count above `limit`. It looks at the delivering side only when the
  // keys known to be stored are down to `limit`, so a take with many keys
  // queued costs no look at a cache line that the other thread writes.
  size_t queued_keys_up_to(size_t limit);

  // Program side: whether a key waits in the buffer.
  bool key_available() const;
  // The number of keys in the buffer (0..buffer_capacity).
  int buffered_keys() const;
  // Program side: takes the oldest key from the buffer, if any; the oldest
  // held key moves into the room it leaves.
  std::optional<BiosKey> take_key();
  // How many keys have left the buffer since start-up, taken or flushed.
  uint64_t keys_taken() const { return taken_.load(std::memory_order_acquire); }
  // Program side: empties the buffer and drops the held keys.
  void flush();

  // Program side: the program switched a key trap on (KeyDemand::trapped)
  // or waits for a key (KeyDemand::read). Tells the paced source when the
  // demand rises; otherwise one atomic load.
  void demand_keys(KeyDemand demand);
  KeyDemand demand() const { return demand_.load(std::memory_order_acquire); }
  // Attaches the source to tell (nullptr: none), while no program runs.
  void attach_paced_source(PacedKeySource* source) { paced_source_ = source; }

 private:
  // Runs the interrupt chain for one event; the delivery lock is held.
  void run_chain(const KeyEvent& event);

  // The two threads' own words lie on separate cache lines, so that taking
  // a key does not slow the delivery of the next one down.
  static constexpr size_t cache_line_bytes = 64;

  // Read by both sides, written rarely.
  std::atomic<KeyDemand> demand_{KeyDemand::none};
  PacedKeySource* paced_source_ = nullptr;
  std::atomic<Hook> hook_{nullptr};

  // The delivering side.
  alignas(cache_line_bytes) std::mutex delivery_lock_;  // one event at a time passes through the chain
  std::atomic<uint8_t> shift_state_{0};
  std::atomic<uint8_t> previous_scan_byte_{0};
  uint8_t current_character_ = 0;  // character of the event in the chain
  bool current_extended_ = false;
  uint64_t chain_stored_ = 0;  // the keys stored so far, published or not
  size_t store_slot_ = 0;      // the slot of the next key stored
  // The delivering side's last look at taken_: it looks again only when
  // the queue seems full.
  uint64_t taken_seen_ = 0;

  // The buffer and the held keys behind it are one queue of keys, in a
  // ring of buffer_capacity + held_capacity slots: its first 16 keys are
  // the BIOS buffer. One thread stores (the delivering one, under the
  // delivery lock) and one takes (the program's), so the queue needs no
  // lock: each side publishes its count with a release store and reads the
  // other's with an acquire load. The delivering side publishes once per
  // delivery, when the chain has run for all its events, so a batch of
  // keys costs the taking side one look at this cache line, not one a key.
  alignas(cache_line_bytes) std::atomic<uint64_t> stored_{0};
  alignas(cache_line_bytes) std::atomic<uint64_t> taken_{0};
  size_t take_slot_ = 0;  // the slot of the next key taken
  // The taking side's last look at stored_: a key it already knows of costs
  // no look at the delivering side's cache line.
  uint64_t stored_seen_ = 0;
  alignas(cache_line_bytes) std::vector<BiosKey> slots_ = std::vector<BiosKey>(buffer_capacity);
};

}  // namespace pc
