// The game in a window of its own: the picture of a colour text display
// (see window_render.h) scaled by whole factors, SDL's keys turned into the
// console's keys (window_keys.h), and the one wait sleeping in SDL's event
// queue, waking only for keys and for the blink phases that show.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/host.h"
#include "kit/key_queue.h"
#include "kit/picture_host.h"
#include "kit/picture_render.h"
#include "window/console_font.h"
#include "window/window_keys.h"

union SDL_Event;
struct SDL_Rect;
struct SDL_Surface;

namespace window {

using kit::GlyphSet;
using kit::PictureLayout;

// No window could be opened (no display, no console font); the message
// says why.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Window : public kit::PictureHost, public console::KeySource, public console::Waiter {
 public:
  // Milliseconds on any monotonic origin; drives the blinking.
  using BlinkClock = std::function<std::uint64_t()>;

  // Opens the window titled "KRAWLS" on a real display (one of SDL's
  // headless stand-ins only where SDL_VIDEODRIVER names it). Throws
  // WindowError, saying which display could not be opened.
  explicit Window(BlinkClock clock = {});
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Closes the window. Safe to call twice; the waits return at once after.
  void finish();

  // console::KeySource
  std::optional<console::KeyPress> takeKey() override;
  bool forceCapitals() override;

  // console::Waiter. Closing the window makes them throw
  // console::ProgramEnd{0, 0, {}}: the player has quit.
  void waitForEvent() override;
  void pause(int milliseconds) override;
  void wake() override;

  // The window's pixels as they show now (0xAARRGGBB), drawn afresh.
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  };
  Picture capture();
  // Sets the window's size, as the player's dragging of its edges does.
  void resize(int width, int height);
  // Where the picture lies in the window's pixels at the present size.
  PictureLayout layout() const;
  const GlyphSet& glyphs() const { return glyphs_; }
  // Frames drawn so far.
  std::uint64_t framesDrawn() const { return frames_; }

 private:
  struct Sdl;  // the window, its renderer and the picture's texture

  void handleEvents();
  void handleEvent(const SDL_Event& event);
  void sleepForEvent(int milliseconds);
  void throwIfClosed() const;
  void renderIfChanged();
  // Draws what differs from the last frame (`everything`: the whole window).
  void drawFrame(bool everything);
  struct Area {
    int width = 0;
    int height = 0;
  };
  // Where the spans of cells lie in the window.
  std::vector<SDL_Rect> cellRectangles(const std::vector<kit::CellSpan>& cells, const PictureLayout& where) const;
  // Draws the frame into the surface: the border and the whole picture, or
  // (not `whole`) the frame's cells.
  void paint(SDL_Surface* surface, const Area& area, const PictureLayout& where, const Frame& frame, bool whole);
  // Time to the next change of a blink phase that shows; -1 for none.
  int millisecondsToBlink() const;
  std::uint64_t pictureClock() const override;
  double borderShowing() const override;
  void toggleFullScreen();
  void keepMinimumSize(int width, int height);
  Area drawableArea(const SDL_Surface* surface) const;

  std::unique_ptr<Sdl> sdl_;
  BlinkClock clock_;
  GlyphSet glyphs_;
  std::uint32_t wakeEventType_ = 0;
  std::atomic<bool> wakePending_{false};
  bool woken_ = false;
  bool closed_ = false;
  bool hidden_ = false;  // minimised or hidden: no blinking to show

  WindowKeyboard keyboard_;
  kit::KeyQueue<kit::KEY_BUFFER_CAPACITY> keys_;
  std::vector<console::KeyPress> arrived_;  // keys of the event in hand

  int shownWidth_ = 0;   // of the area the last frame filled
  int shownHeight_ = 0;
  // The window's size as the server has it, asked after each change of
  // size or mode.
  mutable std::optional<Area> realSize_;
  mutable bool sizeStale_ = true;
  std::uint64_t frames_ = 0;
};

}  // namespace window
