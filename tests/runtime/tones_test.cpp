// play_tone on the virtual machine, whose speaker sounds notes in virtual
// time: the note each call queues, the limits (run-time error 5), the
// queue of 32 waiting notes that only a full queue makes wait, and the end
// step that drains the speaker.
#include "runtime/tones.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/errors.h"
#include "tests/support/program_fixture.h"

namespace {

TEST(PlayTone, QueuesTheDivisorAndTheLengthIn32ndsOfATick) {
  struct Case {
    rt::int16 frequency_hz;
    rt::float80 duration_ticks;
    pc::Note note;
  };
  const Case cases[] = {
      {1000, 1, {1193, 32}},
      {1000, 0.5, {1193, 16}},
      {37, 2, {32248, 64}},        // the lowest frequency
      {32767, 1, {36, 32}},        // the highest: the inaudible divisor
      {440, 0, {2711, 1}},         // at least 1/32 tick
      {440, 1.0 / 64, {2711, 1}},  // 0.5 rounds to even, then at least 1
      {440, 3.0 / 64, {2711, 2}},  // 1.5 rounds to even
      {440, 262144, {2711, 8388608}},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    EXPECT_EQ(test_support::run_on(vm, [&] { rt::play_tone(c.frequency_hz, c.duration_ticks); }), 0);
    ASSERT_EQ(vm.speaker().played().size(), 1u) << c.frequency_hz << " Hz, " << c.duration_ticks;
    EXPECT_EQ(vm.speaker().played()[0].note, c.note) << c.frequency_hz << " Hz, " << c.duration_ticks;
    EXPECT_EQ(vm.speaker().drains(), 1) << "the tone player's end step";
  }
}

TEST(PlayTone, ArgumentsOutsideTheLimitsAreIllegalFunctionCall) {
  struct Case {
    rt::int16 frequency_hz;
    rt::float80 duration_ticks;
  };
  const Case cases[] = {{36, 1}, {0, 1}, {-1000, 1}, {1000, -0.001}, {1000, 262144.001}};
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    EXPECT_EQ(test_support::run_on(vm, [&] { rt::play_tone(c.frequency_hz, c.duration_ticks); }),
              rt::error_code::illegal_function_call)
        << c.frequency_hz << " Hz, " << c.duration_ticks;
    EXPECT_TRUE(vm.speaker().played().empty());
  }
}

TEST(PlayTone, OnlyAFullQueueWaitsUntilThePlayerTakesANote) {
  // 40 notes of one tick each at tick 0: the first sounds at once and 32
  // wait behind it, so the 34th call waits for the first note's end (tick
  // 1), the 35th for the second's (tick 2), and so on.
  virt::VirtualMachine vm;
  EXPECT_EQ(test_support::run_on(vm,
                                 [] {
                                   for (int i = 0; i < 40; ++i) rt::play_tone(1000, 1);
                                 }),
            0);
  const auto& played = vm.speaker().played();
  ASSERT_EQ(played.size(), 40u);
  for (size_t i = 0; i < played.size(); ++i)
    EXPECT_EQ(played[i].queued_at_tick, i < 33 ? 0u : i - 32) << "note " << i + 1;
}

}  // namespace
