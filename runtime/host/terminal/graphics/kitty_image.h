// A picture as a kitty graphics protocol image: 24-bit RGB pixels,
// compressed with zlib, sent in base64 chunks and placed at the cursor over
// a block of cells. Sending it again under the same image and placement
// numbers replaces the picture in place.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/host/pixels/image.h"

namespace host {

// Which image this is and where it goes: the terminal's image number (not
// 0) and the block of cells the picture is stretched over, from the cursor.
struct KittyPlacement {
  uint32_t image_id = 1;
  int columns = 0;
  int rows = 0;
};

// The largest base64 payload of one escape sequence the protocol allows.
constexpr size_t kitty_chunk_bytes = 4096;

// Appends the escape sequences that transmit and place `picture` (a = T,
// f = 24, o = z) to `out`. The cursor does not move (C = 1) and the
// terminal sends no answer (q = 2). Costs one zlib compression of the
// pixels and their base64.
void append_kitty_image(std::string& out, const pixels::Image& picture, const KittyPlacement& placement);

// Appends `bytes` in base64 (RFC 4648, with padding).
void append_base64(std::string& out, const std::string& bytes);

}  // namespace host
