#include "window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "console/program_end.h"
#include "kit/key_wait.h"
#include "sdl/quiet_stderr.h"
#include "window/window_icon.h"
#include "window/x_window.h"

namespace window {

using kit::CellPlace;
using kit::CellSpan;
using kit::PICTURE_HEIGHT;
using kit::PICTURE_WIDTH;
using kit::TEXT_COLOURS;
using kit::invertPicture;
using kit::layoutPicture;
using kit::placeOfCell;
using kit::renderCells;
using kit::renderPicture;
using kit::waitForArrival;
using sdl::QuietStderr;

// --- what SDL holds ------------------------------------------------------------

struct Window::Sdl {
  bool video = false;
  SDL_Window* window = nullptr;
  // The picture is drawn at its whole scale straight into the window's
  // surface (through `scratch` where the surface's pixels are of another
  // kind), and only the cells that changed are sent to the screen.
  std::vector<std::uint32_t> scratch;

  Sdl() = default;
  Sdl(const Sdl&) = delete;
  Sdl& operator=(const Sdl&) = delete;
  std::unique_ptr<XWindow> x;  // on X: the window as the server has it

  ~Sdl() {
    // The window's errors stay ours while it goes: it may be gone already.
    if (window) SDL_DestroyWindow(window);
    x.reset();
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// --- opening and closing ---------------------------------------------------------

namespace {

// The border around the picture when the window opens, in dots of the
// picture: a display's frame of the border colour.
constexpr int START_MARGIN_WIDTH = 32;
constexpr int START_MARGIN_HEIGHT = 24;

// SDL turns no signal into a quit of its own (the sound asks the same, and
// one rule must hold whichever starts first), the screen saver may come on
// while the game waits for a key, and the desktop's compositor stays on.
void setHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "KRAWLS");
}

int startVideo() {
  const QuietStderr quiet;
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

bool headless(const char* driver) {
  if (driver == nullptr) return true;
  for (const char* standIn : {"dummy", "offscreen", "evdev"}) {
    if (std::strcmp(driver, standIn) == 0) return true;
  }
  return false;
}

// A driver named in SDL_VIDEODRIVER is taken as meant, even a headless one.
bool askedFor(const char* driver) {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return driver != nullptr && named != nullptr && std::strstr(named, driver) != nullptr;
}

// Which display SDL had to open, when it could not: SDL itself says only
// that a driver is not available, or falls back to drawing off screen.
std::string displayNotOpened() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool haveX = x != nullptr && x[0] != '\0';
  const bool haveWayland = wayland != nullptr && wayland[0] != '\0';
  if (!haveX && !haveWayland) return "no display (DISPLAY or WAYLAND_DISPLAY is not set)";
  const std::string xDisplay = haveX ? std::string("the X display ") + x + " (DISPLAY)" : "";
  const std::string waylandDisplay = haveWayland ? std::string("the Wayland display ") + wayland + " (WAYLAND_DISPLAY)" : "";
  if (haveX && haveWayland) return "neither " + waylandDisplay + " nor " + xDisplay + " could be opened";
  return (haveX ? xDisplay : waylandDisplay) + " could not be opened";
}

// The largest whole scale whose window fits nine tenths of the desktop.
int startScale() {
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 1024, 768};
  const int scale = std::min(usable.w * 9 / 10 / (PICTURE_WIDTH + 2 * START_MARGIN_WIDTH),
                             usable.h * 9 / 10 / (PICTURE_HEIGHT + 2 * START_MARGIN_HEIGHT));
  return std::max(scale, 1);
}

// The icon the desktop shows for the window (in its task bar, its window
// list). SDL keeps a copy: the surface is only lent.
void setIcon(SDL_Window* window) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(WINDOW_ICON.rgba), WINDOW_ICON.width,
                                                         WINDOW_ICON.height, 32, WINDOW_ICON.width * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

std::uint32_t mapColour(const SDL_Surface* surface, int colour) {
  const std::uint32_t rgb = TEXT_COLOURS[static_cast<std::size_t>(colour & 15)];
  return SDL_MapRGB(surface->format, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

}  // namespace

Window::Window(BlinkClock clock) : sdl_(std::make_unique<Sdl>()), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return static_cast<std::uint64_t>(SDL_GetTicks64()); };
  setHints();
  // The display is checked on the very start the window then runs on: a
  // second start could find the display gone (or refusing another
  // connection) and land off screen, where nobody would see the game.
  XWindow::takeErrors();
  if (startVideo() != 0) throw WindowError(displayNotOpened());
  sdl_->video = true;
  if (const char* driver = SDL_GetCurrentVideoDriver(); headless(driver) && !askedFor(driver)) {
    throw WindowError(displayNotOpened());
  }
  try {
    glyphs_ = loadConsoleGlyphs();
  } catch (const FontError& error) {
    throw WindowError(error.what());
  }

  const int scale = startScale();
  sdl_->window = SDL_CreateWindow("KRAWLS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  (PICTURE_WIDTH + 2 * START_MARGIN_WIDTH) * scale,
                                  (PICTURE_HEIGHT + 2 * START_MARGIN_HEIGHT) * scale,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl_->window) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(sdl_->window, PICTURE_WIDTH, PICTURE_HEIGHT);
  setIcon(sdl_->window);
  // On X the window's own shared-memory surface is the cheapest way to the
  // screen: SDL would otherwise go through OpenGL, which without a graphics
  // card means a processor-hungry software rasteriser for each blink. The
  // headless drivers have a surface of their own too.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && (std::strcmp(driver, "x11") == 0 || headless(driver))) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!SDL_GetWindowSurface(sdl_->window)) {
    throw WindowError(std::string("cannot draw in the window: ") + SDL_GetError());
  }

  wakeEventType_ = SDL_RegisterEvents(1);
  if (wakeEventType_ == static_cast<std::uint32_t>(-1)) throw WindowError("SDL has no event type left for wake-ups");
  sdl_->x = XWindow::attach(sdl_->window);
  // The pointer plays no part; its moves would only wake the wait.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StartTextInput();
}

Window::~Window() { finish(); }

void Window::finish() { sdl_.reset(); }

// --- keys and waits ---------------------------------------------------------------------

std::optional<console::KeyPress> Window::takeKey() {
  handleEvents();
  return keys_.pop();
}

bool Window::forceCapitals() {
  keyboard_.forceCapitals();
  return true;
}

void Window::waitForEvent() {
  if (!sdl_) return;
  waitForArrival([this] { return keys_.size(); }, woken_,
                 [this] {
                   handleEvents();
                   throwIfClosed();
                   renderIfChanged();
                 },
                 [this] { sleepForEvent(millisecondsToBlink()); });
}

void Window::pause(int milliseconds) {
  if (!sdl_) return;
  const std::uint64_t deadline = SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(milliseconds, 0));
  for (;;) {
    handleEvents();
    throwIfClosed();
    renderIfChanged();
    const std::uint64_t now = SDL_GetTicks64();
    if (now >= deadline) return;
    int timeout = static_cast<int>(deadline - now);
    if (const int blink = millisecondsToBlink(); blink >= 0) timeout = std::min(timeout, blink);
    sleepForEvent(timeout);
  }
}

void Window::wake() {
  // One wake-up event in the queue is enough, however often this is called.
  if (wakePending_.exchange(true)) return;
  SDL_Event event{};
  event.type = wakeEventType_;
  if (SDL_PushEvent(&event) != 1) wakePending_.store(false);
}

void Window::handleEvents() {
  if (!sdl_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) handleEvent(event);
}

void Window::sleepForEvent(int milliseconds) {
  SDL_Event event;
  const int got = milliseconds < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, milliseconds);
  if (got == 1) handleEvent(event);
}

void Window::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(sdl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(sdl_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  repaint();
  sizeStale_ = true;
}

// A window manager holds the window to its minimum size; without one
// nothing does, and a window made smaller would cut the picture off: it is
// made as large as the picture again.
void Window::keepMinimumSize(int width, int height) {
  if (width >= PICTURE_WIDTH && height >= PICTURE_HEIGHT) return;
  SDL_SetWindowSize(sdl_->window, std::max(width, PICTURE_WIDTH), std::max(height, PICTURE_HEIGHT));
}

void Window::handleEvent(const SDL_Event& event) {
  arrived_.clear();
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          hidden_ = true;
          // A window destroyed by another program is first unmapped: ask
          // the server whether it is still there.
          if (sdl_ && sdl_->x) sdl_->x->size();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          hidden_ = false;
          repaint();
          sizeStale_ = true;
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          keepMinimumSize(event.window.data1, event.window.data2);
          repaint();
          sizeStale_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          repaint();
          sizeStale_ = true;
          break;
        default:
          break;
      }
      return;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      const bool alt = (key.mod & KMOD_ALT) != 0 && (key.mod & (KMOD_CTRL | KMOD_MODE)) == 0;
      if (alt && key.scancode == SDL_SCANCODE_RETURN) {
        // Alt+Enter is the window's own: full screen and back.
        if (event.key.repeat == 0 && sdl_) toggleFullScreen();
        keyboard_.dropText();
        return;
      }
      keyboard_.keyDown(key, event.key.repeat != 0, arrived_);
      break;
    }
    case SDL_KEYUP:
      keyboard_.keyUp(event.key.keysym, arrived_);
      break;
    case SDL_TEXTINPUT:
      if (keyboard_.text(event.text.text, arrived_)) ringBell();
      break;
    default:
      if (event.type == wakeEventType_) {
        wakePending_.store(false);
        woken_ = true;
      }
      return;
  }
  for (const console::KeyPress& key : arrived_) {
    if (!keys_.push(key)) ringBell();
  }
}

void Window::throwIfClosed() const {
  if (closed_) throw console::ProgramEnd{0, 0, {}};
  if (sdl_ && sdl_->x) {
    if (std::string why = sdl_->x->lost(); !why.empty()) throw console::ProgramEnd{1, 0, std::move(why)};
  }
}

// --- drawing --------------------------------------------------------------------------------

std::uint64_t Window::pictureClock() const { return clock_(); }

double Window::borderShowing() const {
  if (!sdl_) return 0;
  const SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return 0;
  const Area area = drawableArea(surface);
  const PictureLayout where = layoutPicture(area.width, area.height);
  // The layout centres the picture: the right and bottom sides are the
  // wider by a pixel at most.
  return std::max(area.width - PICTURE_WIDTH * where.scale - where.left,
                  area.height - PICTURE_HEIGHT * where.scale - where.top);
}

int Window::millisecondsToBlink() const {
  if (hidden_) return -1;  // nobody sees it blink
  const std::optional<std::uint64_t> next = millisecondsToNextChange();
  return next ? static_cast<int>(*next) : -1;
}

void Window::renderIfChanged() {
  if (sdl_ && frameDue()) drawFrame(false);
}

void Window::drawFrame(bool everything) {
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return;
  const Area area = drawableArea(surface);
  const PictureLayout where = layoutPicture(area.width, area.height);
  const Frame frame = PictureHost::frame(everything || area.width != shownWidth_ || area.height != shownHeight_);
  // The border is drawn with the whole picture.
  const bool whole = frame.allCells || frame.borderChanged;
  // Otherwise only the cells whose look differs from the last frame's are
  // drawn and sent.
  const std::vector<SDL_Rect> spans = whole ? std::vector<SDL_Rect>{} : cellRectangles(frame.cells, where);
  if (whole || !spans.empty()) {
    paint(surface, area, where, frame, whole);
    if (whole) {
      SDL_UpdateWindowSurface(sdl_->window);
    } else {
      SDL_UpdateWindowSurfaceRects(sdl_->window, spans.data(), static_cast<int>(spans.size()));
    }
    ++frames_;
  }
  frameShown(frame);
  shownWidth_ = area.width;
  shownHeight_ = area.height;
}

std::vector<SDL_Rect> Window::cellRectangles(const std::vector<CellSpan>& cells, const PictureLayout& where) const {
  std::vector<SDL_Rect> rectangles;
  for (const CellSpan& span : cells) {
    const CellPlace from = placeOfCell(columns(), span.row, span.first, where.scale);
    const CellPlace to = placeOfCell(columns(), span.row, span.last, where.scale);
    rectangles.push_back({where.left + from.x, where.top + from.y, to.x + to.width - from.x, from.height});
  }
  return rectangles;
}

void Window::paint(SDL_Surface* surface, const Area& area, const PictureLayout& where, const Frame& frame,
                   bool whole) {
  const auto draw = [&](std::uint32_t* pixels, int pitch) {
    if (whole) {
      renderPicture(screen(), frame.phase, glyphs_, where.scale, pixels, pitch);
      if (frame.inverted) invertPicture(pixels, pitch, where.scale);
    } else {
      renderCells(screen(), frame.phase, glyphs_, where.scale, pixels, pitch, frame.cells);
    }
  };
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole) SDL_FillRect(surface, nullptr, mapColour(surface, frame.border));
  const int width = PICTURE_WIDTH * where.scale;
  const int height = PICTURE_HEIGHT * where.scale;
  // Straight into the surface where its pixels are of the picture's kind
  // and the picture fits it; else through `scratch`.
  const bool direct = (surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                       surface->format->format == SDL_PIXELFORMAT_RGB888) &&
                      where.left >= 0 && where.top >= 0 && where.left + width <= area.width &&
                      where.top + height <= area.height;
  if (direct) {
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / static_cast<int>(sizeof(std::uint32_t));
    draw(pixels + where.top * pitch + where.left, pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  sdl_->scratch.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  draw(sdl_->scratch.data(), width);
  if (SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(sdl_->scratch.data(), width, height, 32, width * 4,
                                                               SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_Rect place{where.left, where.top, width, height};
    SDL_BlitSurface(picture, nullptr, surface, &place);
    SDL_FreeSurface(picture);
  }
}

void Window::resize(int width, int height) {
  if (!sdl_) return;
  SDL_SetWindowSize(sdl_->window, width, height);
  repaint();
}

PictureLayout Window::layout() const {
  if (!sdl_) return {};
  const SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return {};
  const Area area = drawableArea(surface);
  return layoutPicture(area.width, area.height);
}

// The part of the window's surface the screen shows. After a change of mode
// SDL may size the surface for a full screen the window never got (with no
// window manager to grant it): the server's own size of the window says.
Window::Area Window::drawableArea(const SDL_Surface* surface) const {
  Area area{surface->w, surface->h};
  if (sdl_->x) {
    if (sizeStale_) {
      if (const auto real = sdl_->x->size()) realSize_ = Area{real->width, real->height};
      sizeStale_ = false;
    }
    if (realSize_) area = Area{std::min(area.width, realSize_->width), std::min(area.height, realSize_->height)};
  }
  return area;
}

Window::Picture Window::capture() {
  Picture picture;
  if (!sdl_) return picture;
  drawFrame(true);
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return picture;
  picture.width = surface->w;
  picture.height = surface->h;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_ARGB8888, picture.pixels.data(), picture.width * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return picture;
}

}  // namespace window
