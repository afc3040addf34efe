// The window front end on SDL's offscreen video driver: what the window
// shows is read back from its renderer and checked against the one pixel
// renderer, pixel for pixel (text cells with the ninth-column rule, blink,
// the cursor, the graphics screen, palette changes); keys pushed as SDL
// events reach the program; the end keeps the picture the program left;
// closing the window ends the program in order and the process by SIGHUP.
#include "runtime/host/window/window_front_end.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include "runtime/host/host_machine.h"
#include "runtime/host/host_speaker.h"
#include "runtime/host/pixels/render.h"
#include "runtime/host/window/picture_layout.h"
#include "runtime/input.h"
#include "runtime/program.h"
#include "runtime/virtual/virtual_dos.h"
#include "tests/support/program_fixture.h"

namespace {

using host::pixels::Image;
using host::pixels::Rgb;

class WindowFrontEndTest : public ::testing::Test {
 public:
  void push_key(SDL_Scancode scancode, uint32_t type, uint16_t modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window_id;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
  }

 protected:
  // The offscreen driver's OpenGL surface keeps its first size, so the
  // software renderer draws here: it follows the window's size.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }

  void SetUp() override {
    ASSERT_EQ(front_end.open(machine), "");
    window_id = front_end.screen().id();
  }
  void TearDown() override {
    if (closed_) return;
    push_key(SDL_SCANCODE_SPACE, SDL_KEYDOWN);  // ends the wait over the final picture
    front_end.close();
  }

  void type_keys(std::initializer_list<SDL_Scancode> scancodes) {
    for (const SDL_Scancode scancode : scancodes) {
      push_key(scancode, SDL_KEYDOWN);
      push_key(scancode, SDL_KEYUP);
    }
  }

  // Hands `video` to the window as the program does and draws it now; the
  // expected picture is the renderer's with the phases the window drew.
  Image shown_and_expected(const pc::Video& video, Image& expected) {
    front_end.present(video, pc::Display::Urgency::waiting);
    expected = host::pixels::render_screen(video, front_end.draw_now());
    return front_end.screen().read_back();
  }

  host::HostMachine machine{std::make_unique<virt::VirtualDos>(), host::make_host_speaker()};
  host::WindowFrontEnd front_end{"window test"};
  unsigned window_id = 0;
  bool closed_ = false;  // a test that closes the front end itself says so
};

// Every picture pixel is at the centre of its block of window pixels, and
// the window is black around the picture.
void expect_window_shows(const Image& window, const Image& picture) {
  const host::window::Rect rect = host::window::picture_rect(window.width, window.height, picture.width, picture.height);
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int wx = rect.x + (2 * x + 1) * rect.width / (2 * picture.width);
      const int wy = rect.y + (2 * y + 1) * rect.height / (2 * picture.height);
      if (window.at(wx, wy) != picture.at(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "picture pixel " << x << ", " << y << " differs at window pixel " << wx << ", " << wy;
    }
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      if ((x < rect.x || x >= rect.x + rect.width || y < rect.y || y >= rect.y + rect.height) &&
          window.at(x, y) != Rgb{} && ++wrong <= 5)
        ADD_FAILURE() << "window pixel " << x << ", " << y << " outside the picture is not black";
  EXPECT_EQ(wrong, 0);
}

// A text screen with every byte, line-drawing characters that join in the
// ninth column, blinking cells and several colours.
pc::Video text_fixture() {
  pc::Video video;
  video.set_mode(pc::mode_text_80x25);
  for (int n = 0; n < 256; ++n) video.cell(n / 80, n % 80) = pc::TextCell{static_cast<uint8_t>(n), static_cast<uint8_t>(n)};
  for (int column = 0; column < 80; ++column) video.cell(10, column) = pc::TextCell{0xC4, 0x1E};
  video.cell(12, 3) = pc::TextCell{'B', 0x8F};
  video.set_cursor_visible(false);
  return video;
}

TEST_F(WindowFrontEndTest, TextScreenPixelForPixel) {
  Image expected;
  const Image window = shown_and_expected(text_fixture(), expected);
  EXPECT_EQ(window.width, host::window::first_window_width);
  EXPECT_EQ(window.height, host::window::first_window_height);
  expect_window_shows(window, expected);
}

TEST_F(WindowFrontEndTest, PaletteChangeRecoloursTheTextAndGraphicsScreens) {
  pc::Video video = text_fixture();
  video.set_palette(14, 0x24);
  video.set_palette(1, 0x3F);
  Image expected;
  expect_window_shows(shown_and_expected(video, expected), expected);
  // The line of 0xC4 in register 14 on register 1's background.
  const Rgb red{0xFF, 0x00, 0x00}, white{0xFF, 0xFF, 0xFF};
  int red_pixels = 0;
  for (int y = 10 * 16; y < 11 * 16; ++y)
    for (int x = 0; x < 720; ++x) {
      red_pixels += expected.at(x, y) == red;
      EXPECT_TRUE(expected.at(x, y) == red || expected.at(x, y) == white) << x << ", " << y;
    }
  EXPECT_EQ(red_pixels % 720, 0);  // whole lines: the ninth column joins them
  EXPECT_GT(red_pixels, 0);

  video.set_mode(pc::mode_ega_640x350);
  for (int x = 0; x < 640; ++x)
    for (int y = 0; y < 350; y += 7) video.set_pixel(x, y, static_cast<uint8_t>((x / 40 + y) % 16));
  video.set_palette(3, 0x07);
  const Image window = shown_and_expected(video, expected);
  EXPECT_EQ(expected.width, 640);
  expect_window_shows(window, expected);
}

TEST_F(WindowFrontEndTest, WholeScalesMakeEveryPicturePixelTheSameBlock) {
  SDL_SetWindowSize(SDL_GetWindowFromID(front_end.screen().id()), 2160, 1600);
  SDL_PumpEvents();
  pc::Video video;
  video.set_mode(pc::mode_ega_640x350);
  for (int y = 0; y < 350; ++y) video.set_pixel((y * 7) % 640, y, static_cast<uint8_t>(1 + y % 15));
  Image expected;
  const Image window = shown_and_expected(video, expected);
  ASSERT_EQ(window.width, 2160);
  ASSERT_EQ(window.height, 1600);
  // 3 x 4 blocks at (120, 100).
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      const bool inside = x >= 120 && x < 2040 && y >= 100 && y < 1500;
      const Rgb want = inside ? expected.at((x - 120) / 3, (y - 100) / 4) : Rgb{};
      ASSERT_EQ(window.at(x, y), want) << x << ", " << y;
    }
}

TEST_F(WindowFrontEndTest, CursorAndBlinkingCellsTakeTurns) {
  pc::Video video = text_fixture();
  video.set_cursor_visible(true);
  video.set_cursor_position(20, 40);
  video.set_cursor_shape(pc::CursorShape{0, 7});  // a block
  bool cursor_seen = false, cursor_missed = false, blink_shown = false, blink_hidden = false;
  // The phases follow the clock; a few seconds see each of them many times
  // even on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(cursor_seen && cursor_missed && blink_shown && blink_hidden) && std::chrono::steady_clock::now() < deadline) {
    Image expected;
    const Image window = shown_and_expected(video, expected);
    expect_window_shows(window, expected);
    const bool cursor = expected.at(40 * 9 + 4, 20 * 16 + 2) == host::pixels::ega_rgb(7);
    const bool blink = expected.at(3 * 9 + 1, 12 * 16 + 4) == host::pixels::ega_rgb(63);
    (cursor ? cursor_seen : cursor_missed) = true;
    (blink ? blink_shown : blink_hidden) = true;
    SDL_Delay(20);
  }
  EXPECT_TRUE(cursor_seen && cursor_missed && blink_shown && blink_hidden);
}

TEST_F(WindowFrontEndTest, TypedKeysReachTheProgram) {
  machine.video().attach(&front_end);
  type_keys({SDL_SCANCODE_4, SDL_SCANCODE_2, SDL_SCANCODE_RETURN});
  rt::float80 answer = 0;
  const int status = front_end.run([&] {
    return test_support::run_on(machine, [&] {
      answer = rt::input_number("Ref.  Number  ", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    });
  });
  machine.video().attach(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answer, 42);
  expect_window_shows(front_end.screen().read_back(), host::pixels::render_screen(machine.video(), front_end.draw_now()));
}

TEST_F(WindowFrontEndTest, AltEnterTogglesFullScreenAndNeverReachesTheProgram) {
  machine.video().attach(&front_end);
  SDL_Window* window = SDL_GetWindowFromID(front_end.screen().id());
  push_key(SDL_SCANCODE_LALT, SDL_KEYDOWN, KMOD_LALT);
  push_key(SDL_SCANCODE_RETURN, SDL_KEYDOWN, KMOD_LALT);
  push_key(SDL_SCANCODE_RETURN, SDL_KEYUP, KMOD_LALT);
  push_key(SDL_SCANCODE_LALT, SDL_KEYUP);
  type_keys({SDL_SCANCODE_7, SDL_SCANCODE_RETURN});
  rt::float80 answer = 0;
  front_end.run([&] {
    return test_support::run_on(machine, [&] {
      answer = rt::input_number("", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    });
  });
  machine.video().attach(nullptr);
  EXPECT_EQ(answer, 7);  // the Enter of Alt+Enter did not end the line
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  front_end.screen().toggle_full_screen();
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(WindowFrontEndTest, TheEndKeepsTheGraphicsScreenTheProgramLeft) {
  machine.video().attach(&front_end);
  pc::Video left;
  const int status = front_end.run([&] {
    return test_support::run_on(machine, [&] {
      pc::Video& video = rt::machine().video();
      video.set_mode(pc::mode_ega_640x350);
      for (int x = 0; x < 640; ++x) video.set_pixel(x, x % 350, 14);
      left = video;
    });
  });
  machine.video().attach(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(machine.video().in_text_mode());  // the end went back to the start-up mode
  front_end.draw_now();
  expect_window_shows(front_end.screen().read_back(), host::pixels::render_graphics_screen(left));
}

// Closes the front end while a typist presses X a while later; whether the
// wait over the final picture had ended before the key.
bool closed_before_a_key(WindowFrontEndTest& test, host::WindowFrontEnd& front_end) {
  std::atomic<bool> closed{false};
  std::atomic<bool> closed_before_key{false};
  std::thread typist([&] {
    SDL_Delay(300);
    closed_before_key = closed.load();
    test.push_key(SDL_SCANCODE_X, SDL_KEYDOWN);
  });
  front_end.close();
  closed = true;
  typist.join();
  return closed_before_key;
}

TEST_F(WindowFrontEndTest, TheFinalPictureWaitsForAKeyNotForShiftOrALock) {
  machine.video().attach(&front_end);
  EXPECT_EQ(front_end.run([&] { return test_support::run_on(machine, [] {}); }), 0);
  machine.video().attach(nullptr);
  for (const SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_CAPSLOCK,
                                 SDL_SCANCODE_NUMLOCKCLEAR}) {
    push_key(key, SDL_KEYDOWN);
    push_key(key, SDL_KEYUP);
  }
  EXPECT_FALSE(closed_before_a_key(*this, front_end));
  closed_ = true;
}

TEST_F(WindowFrontEndTest, SigintIsCtrlBreakAndTheFinalPictureStillWaits) {
  machine.video().attach(&front_end);
  bool answered = false;
  const int status = front_end.run([&] {
    return test_support::run_on(machine, [&] {
      raise(SIGINT);
      rt::input_number("", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
      answered = true;
    });
  });
  machine.video().attach(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(closed_before_a_key(*this, front_end));
  closed_ = true;
}

using WindowFrontEndDeathTest = WindowFrontEndTest;

TEST_F(WindowFrontEndDeathTest, ClosingTheWindowEndsTheProgramInOrderThenTheProcessBySighup) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        machine.video().attach(&front_end);
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = front_end.screen().id();
        SDL_PushEvent(&close);
        front_end.run([&] {
          return test_support::run_on(machine, [] {
            // Waits for an answer; the break of the closing ends the program.
            rt::input_number("", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
            std::_Exit(3);
          });
        });
        machine.video().attach(nullptr);
        front_end.close();
        std::_Exit(4);
      },
      testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
