// The SDL window that shows the PC's picture: one streaming texture of the
// picture's size, copied nearest-neighbour (never blurred) into the picture
// rectangle of the window, black around it. Used only on the thread that
// made it.
#pragma once

#include <memory>
#include <string>

#include "runtime/host/pixels/image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host::window {

// The window's first size: 4:3, room for either PC screen at more than one
// window pixel a picture pixel.
constexpr int first_window_width = 960;
constexpr int first_window_height = 720;

class WindowScreen {
 public:
  // Opens a resizable window titled `title`; SDL's video subsystem must be
  // initialised. Returns the window, or null with SDL's reason in `problem`.
  static std::unique_ptr<WindowScreen> open(const std::string& title, std::string& problem);
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Draws `picture` and shows it; the window keeps it for redraws after a
  // resize or an expose. One texture upload and one copy.
  void show(const pixels::Image& picture);
  // Draws the last picture again (the window changed size or was exposed).
  void redraw();
  // Names the window `title`.
  void set_title(const std::string& title);
  // Switches between the window and full screen (the desktop's size).
  void toggle_full_screen();

  // The window's id, as SDL's events name it.
  unsigned id() const;
  // The window's pixels as the last picture draws them, read back from the
  // renderer (drawn again first, since a shown frame may not be readable).
  pixels::Image read_back();

 private:
  WindowScreen(SDL_Window* window, SDL_Renderer* renderer);
  // Clears the window to black and copies the picture in, without showing.
  void draw();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
  pixels::Image picture_;
};

}  // namespace host::window
