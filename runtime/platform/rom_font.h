// The character sets in the adapter's ROM, code page 437: the 8 x 14 font
// that the BIOS draws text with on the mode 10h screen, and the 8 x 16 font
// of the VGA text screen. Each glyph is its rows from the top, bit 7 the
// leftmost pixel. The arrays are generated at build time from Debian's
// console fonts (see fonts/make_rom_font.cpp and CMakeLists.txt).
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// 256 glyphs of 8 pixels by `Height` rows.
template <int Height>
using RomFont = std::array<std::array<uint8_t, Height>, 256>;

// The EGA font of the graphics screen's 8 x 14 character cells.
extern const RomFont<14> rom_font_8x14;
// The VGA font of the text screen's 9 x 16 character cells (8 columns
// stored; the ninth is blank or, for C0h..DFh, a copy of the eighth).
extern const RomFont<16> rom_font_8x16;

}  // namespace pc
