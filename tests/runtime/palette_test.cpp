// set_palette: the register and colour taken modulo 16 and 64, the border
// with register 0, and nothing at all without an EGA- or VGA-class adapter.
#include "runtime/palette.h"

#include <gtest/gtest.h>

#include "tests/support/program_fixture.h"

namespace {

// Both arguments wrap instead of being rejected: 23 and 110 select register 7 (23 - 16) and colour
// 46 (110 - 64). The border follows only when the wrapped register is 0, so 16 with 65 sets it to
// 1.
TEST(SetPalette, SetsTheRegisterModulo16ToTheColourModulo64) {
  struct Case {
    rt::int16 attribute, colour;
    int changed_register;
    uint8_t value;
    uint8_t border;
  };
  const Case cases[] = {
      {7, 46, 7, 46, 0}, {7, 7, 7, 7, 0}, {23, 110, 7, 46, 0}, {0, 1, 0, 1, 1}, {16, 65, 0, 1, 1}, {15, 63, 15, 63, 0},
  };
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    EXPECT_EQ(test_support::run_on(vm, [&] { rt::set_palette(c.attribute, c.colour); }), 0);
    // Goes through all 16 registers, because the others must keep their default colours.
    for (int n = 0; n < 16; ++n)
      EXPECT_EQ(vm.video().palette(n), n == c.changed_register ? c.value : pc::default_palette[n])
          << c.attribute << ", " << c.colour << ": register " << n;
    EXPECT_EQ(vm.video().border(), c.border) << c.attribute << ", " << c.colour;
  }
}

// Register 0 is used because one call then shows both effects, on the register and on the border.
// VGA=N still lets the change through; only HERC=Y stops it, and both values stay 0.
TEST(SetPalette, DoesNothingWithoutAnEgaOrVgaAdapter) {
  struct Case {
    const char* variable;
    const char* value;
    bool changes;
  };
  const Case cases[] = {{"HERC", "Y", false}, {"VGA", "N", true}, {"VGA", "Y", true}};
  for (const Case& c : cases) {
    virt::VirtualMachine vm;
    vm.set_environment(c.variable, c.value);
    test_support::run_on(vm, [] { rt::set_palette(0, 46); });
    EXPECT_EQ(vm.video().palette(0), c.changes ? 46 : 0) << c.variable << "=" << c.value;
    EXPECT_EQ(vm.video().border(), c.changes ? 46 : 0) << c.variable << "=" << c.value;
  }
}

}  // namespace
