// PNG files written and read back through libpng.
#include "runtime/host/pixels/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

using host::pixels::Image;

TEST(PngTest, WrittenImageReadsBackPixelForPixel) {
  // Unequal sides expose swapped width and height. The channels follow x, y and x ^ y, so swapped
  // channels or rows show too; the largest value, 200, fits a byte.
  Image image(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.set(x, y, {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), static_cast<uint8_t>(x ^ y)});
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "png_test_round_trip.png";
  host::pixels::write_png(path.string(), image);
  EXPECT_EQ(host::pixels::read_png(path.string()), image);
  std::filesystem::remove(path);
}

TEST(PngTest, FailuresAreErrorsNamingTheFile) {
  // The directory does not exist, so the file can be neither created nor opened.
  const std::string missing_dir = "/nonexistent-dir/screen.png";
  try {
    host::pixels::write_png(missing_dir, Image(1, 1));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message has to contain the whole path.
    EXPECT_NE(std::string(e.what()).find(missing_dir), std::string::npos);
  }
  EXPECT_THROW(host::pixels::read_png(missing_dir), std::runtime_error);
}

}  // namespace
