// The first chunk carries the keys, every chunk m = 1 but the last (m = 0).
// A chunk holds a multiple of four base64 characters, so it decodes alone.
// Black screens compress to almost nothing, which keeps a frame of the
// histogram a few kilobytes on the wire.
#include "runtime/host/terminal/graphics/kitty_image.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace host {

namespace {

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string compressed(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("zlib cannot compress the picture");
  out.resize(size);
  return out;
}

}  // namespace

void append_base64(std::string& out, const std::string& bytes) {
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += base64_alphabet[(group >> shift) & 0x3F];
  }
  if (const size_t left = bytes.size() - i; left > 0) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (left == 2) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += base64_alphabet[(group >> 18) & 0x3F];
    out += base64_alphabet[(group >> 12) & 0x3F];
    out += left == 2 ? base64_alphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
}

void append_kitty_image(std::string& out, const pixels::Image& picture, const KittyPlacement& placement) {
  std::string payload;
  append_base64(payload, compressed(picture.rgb));
  const std::string keys = "a=T,f=24,o=z,s=" + std::to_string(picture.width) + ",v=" + std::to_string(picture.height) +
                           ",i=" + std::to_string(placement.image_id) + ",p=1,c=" + std::to_string(placement.columns) +
                           ",r=" + std::to_string(placement.rows) + ",C=1,q=2";
  size_t at = 0;
  do {
    const size_t length = std::min(kitty_chunk_bytes, payload.size() - at);
    const bool last = at + length == payload.size();
    out += "\x1b_G";
    // Every chunk asks for no reply: a terminal may answer each chunk that
    // does not, and an answer after start-up would arrive as typed keys.
    out += at == 0 ? keys + ',' : std::string("q=2,");
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, length);
    out += "\x1b\\";
    at += length;
  } while (at < payload.size());
}

}  // namespace host
