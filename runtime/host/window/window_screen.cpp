// The texture holds the picture at its own size and the renderer scales it
// with the nearest-neighbour filter (scale quality "0"), so a picture pixel
// becomes a block of window pixels, whole blocks wherever the window allows
// (see picture_layout.h).
#include "runtime/host/window/window_screen.h"

#include "runtime/host/sdl/sdl_library.h"
#include "runtime/host/window/foreign_allocations.h"
#include "runtime/host/window/picture_layout.h"

namespace host::window {

// Returns null with SDL's message in `problem` when the window or both renderer attempts fail,
// leaving no window behind. On success the new object owns both handles and its destructor frees
// them.
std::unique_ptr<WindowScreen> WindowScreen::open(const std::string& title, std::string& problem) {
  const ForeignAllocations foreign;
  sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_Window* window = sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        first_window_width, first_window_height, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    problem = sdl().GetError();
    return nullptr;
  }
  SDL_Renderer* renderer = sdl().CreateRenderer(window, -1, 0);
  // Flags of 0 let SDL prefer an accelerated renderer; the software one is the fallback.
  if (renderer == nullptr) renderer = sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    problem = sdl().GetError();
    sdl().DestroyWindow(window);
    return nullptr;
  }
  return std::unique_ptr<WindowScreen>(new WindowScreen(window, renderer));
}

WindowScreen::WindowScreen(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {
  sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl().RenderClear(renderer_);
  sdl().RenderPresent(renderer_);
}

// The order matters: destroying a renderer also frees its textures, so the texture must go before
// it, and the window goes last.
WindowScreen::~WindowScreen() {
  const ForeignAllocations foreign;
  if (texture_ != nullptr) sdl().DestroyTexture(texture_);
  sdl().DestroyRenderer(renderer_);
  sdl().DestroyWindow(window_);
}

void WindowScreen::show(const pixels::Image& picture) {
  // The copy is kept so that redraw() can paint again after a resize or an expose without a new
  // picture.
  picture_ = picture;
  redraw();
}

void WindowScreen::redraw() {
  const ForeignAllocations foreign;
  draw();
  sdl().RenderPresent(renderer_);
}

// Fills the back buffer without presenting it, so that redraw() can show the result and
// read_back() can read it. Clearing first blackens the borders around the picture.
void WindowScreen::draw() {
  sdl().SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl().RenderClear(renderer_);
  if (picture_.width == 0) return;
  // The texture is reused while the picture's size stays the same and made anew when it changes,
  // as from 720 x 400 to 640 x 350.
  if (texture_ == nullptr || texture_width_ != picture_.width || texture_height_ != picture_.height) {
    if (texture_ != nullptr) sdl().DestroyTexture(texture_);
    texture_ = sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, picture_.width,
                                 picture_.height);
    // The window stays black for now; with texture_ null, the next draw tries again.
    if (texture_ == nullptr) return;
    sdl().SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texture_width_ = picture_.width;
    texture_height_ = picture_.height;
  }
  // The rows are packed at three bytes a pixel, so a 720-pixel row takes 2160 bytes.
  sdl().UpdateTexture(texture_, nullptr, picture_.rgb.data(), picture_.width * 3);
  int width = 0, height = 0;
  // Asked at each draw, in the renderer's pixels, so a resize needs no stored size.
  sdl().GetRendererOutputSize(renderer_, &width, &height);
  const Rect rect = picture_rect(width, height, picture_.width, picture_.height);
  const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
  sdl().RenderCopy(renderer_, texture_, nullptr, &target);
}

void WindowScreen::set_title(const std::string& title) {
  const ForeignAllocations foreign;
  sdl().SetWindowTitle(window_, title.c_str());
}

void WindowScreen::toggle_full_screen() {
  const ForeignAllocations foreign;
  const bool full = sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  sdl().SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
}

unsigned WindowScreen::id() const { return sdl().GetWindowID(window_); }

pixels::Image WindowScreen::read_back() {
  const ForeignAllocations foreign;
  // Drawn afresh because SDL does not keep the back buffer's contents valid after a present; the
  // pixels must be read before the next one.
  draw();
  int width = 0, height = 0;
  sdl().GetRendererOutputSize(renderer_, &width, &height);
  pixels::Image image(width, height);
  sdl().RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), width * 3);
  return image;
}

}  // namespace host::window
