// The game in a window of its own, for players without a terminal: the
// cells drawn with a monospaced font (lines, blocks and shades drawn as
// shapes so they join), SDL keys turned into console keys, and the one
// wait sleeping in SDL's event queue.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/host.h"

union SDL_Event;

namespace platform {

// No window could be opened (no display, no font); the message says why.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the cells lie in a window's pixels: 25 rows of 80 narrow cells, each
// twice as high as wide, centred with a margin in the border colour.
struct WindowLayout {
  int cellWidth = 0;   // of an 80-column cell; a 40-column cell is twice as wide
  int cellHeight = 0;
  int left = 0;        // of the cells' area
  int top = 0;
};
WindowLayout layoutWindow(int pixelWidth, int pixelHeight);

class Window : public console::Display, public console::KeySource, public console::Waiter {
 public:
  // A graphical display can be opened here (not one of SDL's headless
  // stand-ins).
  static bool available();

  // Milliseconds on any monotonic origin; drives the blinking.
  using BlinkClock = std::function<std::uint64_t()>;

  // Opens the window (the font from KRAWLS_FONT, else DejaVu Sans Mono).
  // Throws WindowError.
  explicit Window(BlinkClock clock = {});
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Closes the window. Safe to call twice; the waits return at once after.
  void finish();

  // console::Display: record only; drawn when the program waits.
  int startColumns() const override;
  void setColumns(int columns) override;
  void putCell(int row, int column, console::Cell cell) override;
  void placeCursor(int row, int column, console::CursorLook look) override;
  void setBorder(int colour) override;
  void ringBell() override;

  // console::KeySource
  std::optional<console::KeyPress> takeKey() override;

  // console::Waiter. Closing the window makes them throw
  // console::ProgramEnd{0, 0, {}}: the player has quit.
  void waitForEvent() override;
  void pause(int milliseconds) override;
  void wake() override;

  // The frame as it shows now, read back from the renderer (0xAARRGGBB).
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  };
  Picture capture();
  // A cell's place in the window's pixels, at the present size and width.
  struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  PixelRect cellRect(int row, int column) const;

 private:
  struct Sdl;  // the window, renderer, font and textures

  static constexpr int ROWS = 25;
  static constexpr int MAX_COLUMNS = 80;

  void handleEvents();
  void handleEvent(const SDL_Event& event);
  void sleepForEvent(int milliseconds);
  void throwIfClosed() const;
  void renderIfChanged();
  void drawFrame();
  void drawCell(int row, int column, bool textPhase);
  void drawCursor();
  bool blinkingCells() const;
  // Time to the next change of a blink phase that shows; -1 for none.
  int millisecondsToBlink() const;
  bool cursorPhaseOn() const;
  bool textPhaseOn() const;
  std::uint64_t now() const;

  std::unique_ptr<Sdl> sdl_;
  BlinkClock clock_;
  std::uint32_t wakeEventType_ = 0;
  std::atomic<bool> wakePending_{false};
  bool woken_ = false;
  bool closed_ = false;
  bool hidden_ = false;  // minimised or hidden: no blinking to show
  bool dropText_ = false;  // the text of the last key press was taken as a key already

  std::deque<console::KeyPress> keys_;

  int columns_ = MAX_COLUMNS;
  std::array<console::Cell, ROWS * MAX_COLUMNS> cells_{};
  int border_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  console::CursorLook look_;
  std::uint64_t cursorSince_ = 0;  // the cursor blinks on from where it was last placed

  bool changed_ = true;   // the window may differ from what it should show
  bool repaint_ = true;   // every cell is to be drawn again
  std::array<console::Cell, ROWS * MAX_COLUMNS> drawn_{};  // as last drawn
  bool shownCursorPhase_ = true;
  bool shownTextPhase_ = true;
};

}  // namespace platform
