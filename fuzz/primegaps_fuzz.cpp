// Fuzz target: primegaps on the virtual machine, fed any PRIMES.DAT, with
// clock ticks and key strikes at chosen statements. Input: one byte K (a
// clock tick every K statements; 0: none), one byte with the number of key
// strikes (at most 8), four bytes per strike (statement count, little-endian
// 16 bits; scan code; shift state), then the table's bytes (none: no file).
//
// The target scans the table itself: each whole record after the count,
// half the difference to the one before rounded to even, the counts of the
// buckets 0..16000 and the first largest half-gap, and from them the pixel
// of every count by the world-to-pixel rule. On every run the screen the
// program leaves (looked at as the end begins, before the text mode comes
// back) may only hold the axis and those points outside its text, and
// the run may only end with 0, 5 or 6. With no tick and no key that can stop
// it, the run must end exactly as the scan says: the whole histogram, the
// largest gap at row 12, or the error the arithmetic gives.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/program_screen.h"
#include "primegaps/primegaps.h"

namespace {

constexpr int overflow = 6;

// What the scan of a table gives.
struct Scan {
  std::vector<int64_t> counts = std::vector<int64_t>(16001, 0);
  int64_t max_half_gap = 0;
  bool deferred_overflow = false;  // a half-gap past 32 bits was stored
};

Scan scan_of(std::string_view table) {
  Scan scan;
  int64_t previous = 0;
  for (size_t record = 2; 4 * record <= table.size(); ++record) {
    uint32_t bits = 0;
    std::memcpy(&bits, table.data() + 4 * (record - 1), 4);
    const int64_t prime = static_cast<int32_t>(bits);
    const long double exact_half = static_cast<long double>(prime - previous) / 2;
    int64_t half = static_cast<int64_t>(std::nearbyint(exact_half));
    if (half > std::numeric_limits<int32_t>::max()) {
      scan.deferred_overflow = true;
      half = std::numeric_limits<int32_t>::min();
    }
    previous = prime;
    if (half > scan.max_half_gap) scan.max_half_gap = half;
    if (half >= 0 && half <= 16000) ++scan.counts[static_cast<size_t>(half)];
  }
  return scan;
}

// The colours the scan puts on the screen, one byte per pixel, row by row:
// the axis (15) along the bottom row, and 14 where a count lands.
using Image = std::vector<uint8_t>;
constexpr int axis_row = pc::graphics_height - 1;

// The pixel row and column of world point (x, y) in the window (0, 0) to
// (100, 100000): the scales are single-precision, the arithmetic extended;
// false when the point is off the screen.
bool pixel_of(long double x, long double y, int& column, int& row) {
  const auto x_scale = static_cast<float>(639.0L / 100);
  const auto y_scale = static_cast<float>(349.0L / 100000);
  const long double px = std::nearbyint(x * x_scale);
  const long double py = std::nearbyint(349 - y * y_scale);
  if (px < 0 || px > 639 || py < 0 || py > 349) return false;
  column = static_cast<int>(px);
  row = static_cast<int>(py);
  return true;
}

Image image_of(const Scan& scan) {
  Image image(static_cast<size_t>(pc::graphics_width * pc::graphics_height), 0);
  std::fill_n(image.begin() + axis_row * pc::graphics_width, pc::graphics_width, uint8_t{15});
  int column = 0, row = 0;
  for (int h = 0; h <= 16000 && pixel_of(h, 0, column, row); ++h)
    for (int64_t count = 1; count <= scan.counts[static_cast<size_t>(h)]; ++count)
      if (pixel_of(h, static_cast<long double>(count), column, row))
        image[static_cast<size_t>(row * pc::graphics_width + column)] = 14;
  return image;
}

// Pixel rows of the final report (text row 12), the only text of a run that
// nothing interrupts.
bool in_final_report(int y) { return y >= 11 * pc::glyph_height && y < 12 * pc::glyph_height; }

// The screen as the end found it.
struct Snapshot {
  bool graphics = false;
  std::array<std::array<uint8_t, pc::graphics_plane_bytes>, pc::graphics_planes> planes{};
  std::vector<std::string> rows;  // the text cells, row by row
};

Snapshot& snapshot() {
  static Snapshot shot;
  return shot;
}

void take_snapshot(const pc::Machine& machine) {
  Snapshot& shot = snapshot();
  const pc::Video& video = machine.video();
  shot.graphics = !video.in_text_mode();
  for (int n = 0; n < pc::graphics_planes; ++n)
    for (int offset = 0; offset < pc::graphics_plane_bytes; ++offset)
      shot.planes[static_cast<size_t>(n)][static_cast<size_t>(offset)] = video.plane(n)[offset];
  shot.rows.assign(pc::text_rows, std::string());
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column)
      shot.rows[static_cast<size_t>(row)] += static_cast<char>(video.cell(row, column).character);
}

// The colour of pixel (x, y) of the snapshot.
uint8_t colour_at(const Snapshot& shot, int x, int y) {
  const size_t offset = static_cast<size_t>(y * pc::graphics_bytes_per_row + x / 8);
  const int bit = 7 - x % 8;
  uint8_t colour = 0;
  for (size_t n = 0; n < pc::graphics_planes; ++n)
    colour |= static_cast<uint8_t>((shot.planes[n][offset] >> bit & 1) << n);
  return colour;
}

// Whether the text cell of pixel (x, y) holds a character: text replaces
// the whole cell, glyph pixels in the text colour. The status reports can
// land on several rows (a report that runs inside Esc's report or inside the
// final report leaves the cursor below the status lines for the rest).
bool under_a_character(const Snapshot& shot, int x, int y) {
  const char character = shot.rows[static_cast<size_t>(y / pc::glyph_height)][static_cast<size_t>(x / 8)];
  return character != ' ';
}

// Calls check(x, y, colour) for every pixel outside the rows `skipped_row`
// names that is lit in the snapshot or in `image` (a byte of the planes at a
// time, so the dark rest of the screen costs little).
template <class SkippedRow, class Check>
void for_each_lit_pixel(const Snapshot& shot, const Image& image, SkippedRow&& skipped_row, Check&& check) {
  for (int y = 0; y < pc::graphics_height; ++y) {
    if (skipped_row(y)) continue;
    for (int x_byte = 0; x_byte < pc::graphics_bytes_per_row; ++x_byte) {
      const size_t offset = static_cast<size_t>(y * pc::graphics_bytes_per_row + x_byte);
      uint8_t lit = 0;
      for (const auto& plane : shot.planes) lit |= plane.data()[offset];
      uint64_t expected_lit = 0;  // the image's 8 pixels of this byte
      std::memcpy(&expected_lit, image.data() + y * pc::graphics_width + 8 * x_byte, sizeof expected_lit);
      if (lit == 0 && expected_lit == 0) continue;
      for (int x = 8 * x_byte; x < 8 * x_byte + 8; ++x) check(x, y, colour_at(shot, x, y));
    }
  }
}

std::string text_of(const Snapshot& shot) {
  std::string text;
  for (const std::string& row : shot.rows)
    text += "  [" + fuzz::printable(row.substr(0, row.find_last_not_of(' ') + 1)) + "]\n";
  return text;
}

// Whether a strike may stop the scan: Esc as trap key 15 takes it (no
// Shift, Ctrl or Alt, Num Lock and Caps Lock off), Ctrl+Break ends it.
bool may_stop(const pc::KeyEvent& key) {
  const uint8_t state = key.shift_state & static_cast<uint8_t>(~pc::shift::insert);
  const bool escape = key.scan_code == pc::scan::escape && (state & ~pc::shift::scroll_lock) == 0;
  const bool ctrl_break = key.scan_code == pc::scan::scroll_lock && (state & 0x0F) == pc::shift::ctrl;
  return escape || ctrl_break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const auto tick_every = static_cast<uint8_t>(input[0]);
  const size_t strikes = std::min<size_t>(static_cast<uint8_t>(input[1]) % 9, (input.size() - 2) / 4);
  const std::string_view table = input.substr(2 + 4 * strikes);

  const auto vm = std::make_unique<virt::VirtualMachine>();
  fuzz::TranscriptDisplay display;
  vm->video().attach(&display);
  if (!table.empty()) vm->dos().add_file("PRIMES.DAT", table);
  if (tick_every != 0) vm->tick_every(tick_every);
  bool may_be_stopped = tick_every != 0;  // a report can meet a damaged value
  for (size_t i = 0; i < strikes; ++i) {
    const auto* strike = reinterpret_cast<const uint8_t*>(input.data()) + 2 + 4 * i;
    const uint64_t statement = strike[0] | strike[1] << 8;
    const pc::KeyEvent key{strike[2], 0, strike[3]};
    vm->after_statements(statement, [key](virt::VirtualMachine& machine) { machine.strike(key); });
    may_be_stopped = may_be_stopped || may_stop(key);
  }
  rt::set_ending_observer(take_snapshot);
  snapshot() = Snapshot{};
  const int status = vm->run(primegaps_program);

  const Scan scan = scan_of(table);
  const Image image = image_of(scan);
  const Snapshot& shot = snapshot();
  fuzz::check(status == 0 || status == 5 || status == overflow, "the run ends normally or with error 5 or 6",
              [&] { return "status " + std::to_string(status); });
  fuzz::check(vm->video().in_text_mode(), "the text mode is back at the end");
  fuzz::check(vm->dos().open_handles() == 0, "every file is closed at the end");
  const auto expected_at = [&](int x, int y) { return image[static_cast<size_t>(y * pc::graphics_width + x)]; };
  if (shot.graphics) {
    const auto no_row = [](int) { return false; };
    for_each_lit_pixel(shot, image, no_row, [&](int x, int y, uint8_t colour) {
      if (under_a_character(shot, x, y)) return;
      const bool allowed = colour == 0 || colour == expected_at(x, y) || (colour == 15 && y == axis_row);
      fuzz::check(allowed, "only the axis and the table's counts are drawn", [&] {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " + std::to_string(colour) +
               "; the text screen:\n" + text_of(shot);
      });
    });
  }
  if (may_be_stopped) return 0;

  const bool gap_too_large = 2 * scan.max_half_gap > std::numeric_limits<int32_t>::max();
  const int expected_status = scan.deferred_overflow || gap_too_large ? overflow : 0;
  fuzz::check(status == expected_status, "the scan ends with the status its arithmetic gives",
              [&] { return "status " + std::to_string(status) + ", expected " + std::to_string(expected_status); });
  if (status != 0) return 0;
  fuzz::check(shot.graphics, "the histogram is on the screen when the end begins");
  for_each_lit_pixel(shot, image, in_final_report, [&](int x, int y, uint8_t colour) {
    fuzz::check(colour == expected_at(x, y), "the whole histogram is drawn", [&] {
      return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " + std::to_string(colour) +
             ", expected " + std::to_string(expected_at(x, y));
    });
  });
  const std::string report = "Maximum distance = " + std::to_string(2 * scan.max_half_gap) + " ";
  fuzz::check(shot.rows[11].compare(29, report.size(), report) == 0, "the largest gap is reported at row 12",
              [&] { return "expected [" + report + "] at row 12, column 30; the text screen:\n" + text_of(shot); });
  return 0;
}
