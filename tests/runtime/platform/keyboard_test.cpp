// The keyboard on its own: keys held behind a full BIOS buffer move into it
// in order as the program takes keys, up to the held capacity; the hook
// sees every key when it is delivered; and the program's demand for keys
// rises once per kind, telling a paced key source.
#include "runtime/platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/keymap.h"

namespace {

// Delivers the press and release of each character of `text`.
void type(pc::Keyboard& keyboard, const std::string& text) {
  for (const char c : text) {
    const pc::KeyEvent key = pc::key_for_character(static_cast<uint8_t>(c));
    keyboard.deliver(key);
    keyboard.deliver(pc::release_of(key));
  }
}

// Takes every key the program can take, as characters.
std::string take_all(pc::Keyboard& keyboard) {
  std::string taken;
  while (const std::optional<pc::BiosKey> key = keyboard.take_key()) taken += static_cast<char>(key->character);
  return taken;
}

std::string letters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(Keyboard, KeysPastAFullBufferAreHeldInOrderUpToTheHeldCapacity) {
  struct Case {
    size_t held_capacity;
    size_t typed;
    size_t kept;
  };
  // The PC holds none: the 17th key is dropped.
  for (const Case& c : {Case{0, 20, 16}, Case{4, 30, 20}, Case{100, 40, 40}, Case{100, 116, 116}, Case{100, 200, 116}}) {
    pc::Keyboard keyboard;
    keyboard.set_held_capacity(c.held_capacity);
    type(keyboard, letters(c.typed));
    EXPECT_EQ(keyboard.buffered_keys(), std::min<int>(16, static_cast<int>(c.typed))) << c.held_capacity;
    EXPECT_EQ(keyboard.held_keys(), c.kept - 16) << c.held_capacity;
    EXPECT_EQ(take_all(keyboard), letters(c.kept)) << c.held_capacity << " " << c.typed;
    EXPECT_EQ(keyboard.held_keys(), 0u);
  }
}

TEST(Keyboard, TakingAKeyMovesTheOldestHeldKeyIn) {
  pc::Keyboard keyboard;
  keyboard.set_held_capacity(10);
  type(keyboard, letters(20));
  ASSERT_EQ(keyboard.take_key()->character, 'a');
  EXPECT_EQ(keyboard.buffered_keys(), 16);
  EXPECT_EQ(keyboard.held_keys(), 3u);
  type(keyboard, "!");  // behind the held keys, not in the place just freed
  EXPECT_EQ(take_all(keyboard), letters(20).substr(1) + "!");
}

TEST(Keyboard, FlushDropsTheHeldKeysToo) {
  pc::Keyboard keyboard;
  keyboard.set_held_capacity(10);
  type(keyboard, letters(20));
  keyboard.flush();
  EXPECT_EQ(keyboard.held_keys(), 0u);
  EXPECT_FALSE(keyboard.key_available());
  type(keyboard, "z");
  EXPECT_EQ(take_all(keyboard), "z");
}

int presses_seen = 0;
pc::Keyboard::HookResult count_presses(pc::Keyboard& keyboard, uint8_t scan_byte) {
  if (!(scan_byte & pc::scan::release_bit)) ++presses_seen;
  keyboard.bios_handler(scan_byte);
  return pc::Keyboard::HookResult::swallow;
}

TEST(Keyboard, TheHookSeesEveryKeyWhenItIsDeliveredEvenBehindAFullBuffer) {
  pc::Keyboard keyboard;
  keyboard.set_held_capacity(100);
  keyboard.install_hook(count_presses);
  presses_seen = 0;
  type(keyboard, letters(50));
  EXPECT_EQ(presses_seen, 50);
  EXPECT_EQ(take_all(keyboard), letters(50));
}

class NotedSource final : public pc::PacedKeySource {
 public:
  void demand_rose(pc::KeyDemand demand) override { rises.push_back(demand); }
  void key_taken() override { ++taken; }
  std::vector<pc::KeyDemand> rises;
  int taken = 0;
};

TEST(Keyboard, TheDemandOnlyRisesAndThePacedSourceHearsEachRiseAndEveryTake) {
  pc::Keyboard keyboard;
  NotedSource source;
  keyboard.attach_paced_source(&source);
  EXPECT_EQ(keyboard.demand(), pc::KeyDemand::none);
  for (const pc::KeyDemand demand : {pc::KeyDemand::trapped, pc::KeyDemand::trapped, pc::KeyDemand::read,
                                     pc::KeyDemand::trapped, pc::KeyDemand::read})
    keyboard.demand_keys(demand);
  EXPECT_EQ(source.rises, (std::vector{pc::KeyDemand::trapped, pc::KeyDemand::read}));
  EXPECT_EQ(keyboard.demand(), pc::KeyDemand::read);
  type(keyboard, "ab");
  take_all(keyboard);
  EXPECT_EQ(source.taken, 2);
  keyboard.attach_paced_source(nullptr);
}

}  // namespace
