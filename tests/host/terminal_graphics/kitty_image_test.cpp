// The kitty escape sequences read back: chunk sizes and continuation
// flags, the keys, and the payload decoded (base64, zlib) to the picture's
// own pixels.
#include "runtime/host/terminal/graphics/kitty_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "graphics_screen_fixture.h"
#include "runtime/host/pixels/render.h"

namespace {

using host::pixels::Image;

// The keys come from the first chunk alone, since later ones are checked on the spot and dropped.
// The base64 text is every chunk's payload joined in order.
struct DecodedKitty {
  std::map<std::string, std::string> keys;
  std::string base64;
  int chunks = 0;
};

// Walks the stream from one introducer to its terminator and expects the next sequence to begin
// right there, so stray bytes between chunks fail the first check of the next round.
DecodedKitty read_chunks(const std::string& s) {
  DecodedKitty d;
  size_t at = 0;
  while (at < s.size()) {
    EXPECT_EQ(s.substr(at, 3), "\x1b_G");
    const size_t end = s.find("\x1b\\", at);
    EXPECT_NE(end, std::string::npos);
    const std::string body = s.substr(at + 3, end - at - 3);
    const size_t semicolon = body.find(';');
    const std::string control = body.substr(0, semicolon), payload = body.substr(semicolon + 1);
    EXPECT_LE(payload.size(), host::kitty_chunk_bytes);
    // Whole groups of four in every chunk let the payloads be joined and decoded as one text.
    EXPECT_EQ(payload.size() % 4, 0u);
    std::map<std::string, std::string> keys;
    for (size_t k = 0; k < control.size();) {
      // The last pair has no comma after it; the minimum makes it end with the control text, and k
      // then steps past the end and stops the loop.
      const size_t comma = std::min(control.find(',', k), control.size());
      const std::string pair = control.substr(k, comma - k);
      keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      k = comma + 1;
    }
    if (d.chunks == 0) {
      d.keys = keys;
    } else {
      // A continuation carries its flag and the request for no reply, which
      // some terminals take only from the chunk it is in.
      EXPECT_EQ(keys.size(), 2u) << "a continuation carries only m and q";
      EXPECT_EQ(keys["q"], "2");
    }
    at = end + 2;
    // The position is already past the terminator here, so it equals the size only after the last
    // chunk, the one place where m must be 0.
    EXPECT_EQ(keys["m"], at == s.size() ? "0" : "1");
    d.base64 += payload;
    ++d.chunks;
  }
  return d;
}

// Decodes groups of four characters. Padding maps to -1 and leaves out its byte: "Zg==" gives 25
// and 32, so 25 << 2 | 32 >> 4 = 102, the letter f, and nothing more.
std::string from_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string bytes;
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    const int a = value(text[i]), b = value(text[i + 1]), c = value(text[i + 2]), d = value(text[i + 3]);
    bytes += static_cast<char>(a << 2 | b >> 4);
    if (c >= 0) bytes += static_cast<char>((b & 15) << 4 | c >> 2);
    if (d >= 0) bytes += static_cast<char>((c & 3) << 6 | d);
  }
  return bytes;
}

TEST(Base64, PaddingOfEachRemainder) {
  // The last case has bytes above 0x7F, which would come out wrong if a signed char were widened
  // with its sign.
  const struct { const char* bytes; const char* text; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& c : cases) {
    std::string out;
    host::append_base64(out, c.bytes);
    EXPECT_EQ(out, c.text);
  }
}

TEST(KittyImage, ThePayloadIsThePicturesPixelsAndTheKeysPlaceIt) {
  pc::Video video;
  test_support::draw_histogram_screen(video);
  // Noise in part of the picture, so that the payload takes many chunks.
  for (int y = 100; y < 350; ++y)
    for (int x = 0; x < 640; ++x) video.set_pixel(x, y, static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 16));
  const Image picture = host::pixels::render_graphics_screen(video);
  std::string out;
  host::append_kitty_image(out, picture, {4711, 58, 25});
  const DecodedKitty d = read_chunks(out);
  // At least three chunks, so that one is neither first nor last.
  EXPECT_GT(d.chunks, 2);
  const std::map<std::string, std::string> expected_keys = {
      {"a", "T"}, {"f", "24"}, {"o", "z"}, {"s", "640"}, {"v", "350"}, {"i", "4711"}, {"p", "1"},
      {"c", "58"}, {"r", "25"}, {"C", "1"}, {"q", "2"}, {"m", "1"}};
  EXPECT_EQ(d.keys, expected_keys);
  const std::string compressed = from_base64(d.base64);
  // One spare byte lets a payload that is one byte too long decompress and then fail the
  // comparison by its size.
  std::vector<uint8_t> pixels(picture.rgb.size() + 1);
  uLongf size = static_cast<uLongf>(pixels.size());
  ASSERT_EQ(uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                       static_cast<uLong>(compressed.size())),
            Z_OK);
  // uncompress takes the capacity in size and leaves the decompressed length there.
  pixels.resize(size);
  EXPECT_EQ(pixels, picture.rgb);
}

TEST(KittyImage, ASmallPictureIsOneChunk) {
  Image picture(2, 1);
  picture.set(1, 0, {1, 2, 3});
  std::string out;
  host::append_kitty_image(out, picture, {1, 1, 1});
  const DecodedKitty d = read_chunks(out);
  EXPECT_EQ(d.chunks, 1);
  EXPECT_EQ(d.keys.at("m"), "0");
}

}  // namespace
