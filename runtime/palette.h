// The highlight of the text screen: one palette register set to a colour,
// which recolours at once every cell whose attribute selects it.
#pragma once

#include "runtime/numbers.h"

namespace rt {

// Sets palette register `attribute` (taken modulo 16) to the 6-bit EGA
// colour `colour` (modulo 64); attribute 0 also sets the border. Does
// nothing without an EGA- or VGA-class adapter.
void set_palette(int16 attribute, int16 colour);

}  // namespace rt
