#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/program_end.h"
#include "platform/cp437.h"
#include "platform/quiet_stderr.h"
#include "platform/window_keys.h"

namespace platform {
namespace {

// A 60 Hz text display blinks the cursor every 16 frames and blinking
// characters every 32.
constexpr int CURSOR_BLINK_MILLISECONDS = 267;
constexpr int TEXT_BLINK_MILLISECONDS = 533;

constexpr const char* DEBIAN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The window's frame around the cells is half a cell thick at least: the
// layout asks for 41 by 26 cell heights (80 cells half as wide as high and
// 25 rows, plus the margin).
constexpr int LAYOUT_WIDTH_IN_CELL_HEIGHTS = 41;
constexpr int LAYOUT_HEIGHT_IN_CELL_HEIGHTS = 26;
constexpr int LAYOUT_COLUMNS = 80;
constexpr int LAYOUT_ROWS = 25;
constexpr int LARGEST_START_CELL_HEIGHT = 32;
constexpr int SMALLEST_CELL_HEIGHT = 8;

// The 16 text colours, 0xRRGGBB.
constexpr std::uint32_t PALETTE[16] = {
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
};

constexpr std::uint8_t FIRST_SHADE = 176;   // ░ ▒ ▓
constexpr std::uint8_t FIRST_BOX = 179;     // │ .. ┌
constexpr std::uint8_t LAST_BOX = 218;
constexpr std::uint8_t FULL_BLOCK = 219;    // █ ▄ ▌ ▐ ▀
constexpr std::uint8_t LOWER_HALF = 220;
constexpr std::uint8_t LEFT_HALF = 221;
constexpr std::uint8_t RIGHT_HALF = 222;
constexpr std::uint8_t UPPER_HALF = 223;
// The small square is the game's ore: drawn, not taken from the font,
// whose square is as wide as a letter and would all but join its
// neighbours at 40 columns.
constexpr std::uint8_t SMALL_SQUARE = 254;

// The lines leaving the centre of a box-drawing cell: 0 none, 1 single,
// 2 double.
struct Arms {
  std::uint8_t up, down, left, right;
};

constexpr Arms BOX_ARMS[LAST_BOX - FIRST_BOX + 1] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0},  // │ ┤ ╡ ╢
    {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},  // ╖ ╕ ╣ ║
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // ╗ ╝ ╜ ╛
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},  // ┐ └ ┴ ┬
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // ├ ─ ┼ ╞
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // ╟ ╚ ╔ ╩
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},  // ╦ ╠ ═ ╬
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},  // ╧ ╨ ╤ ╥
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // ╙ ╘ ╒ ╓
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // ╫ ╪ ┘ ┌
};

void setColour(SDL_Renderer* renderer, int colour) {
  const std::uint32_t rgb = PALETTE[colour & 15];
  SDL_SetRenderDrawColor(renderer, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0xff);
}

void fill(SDL_Renderer* renderer, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const SDL_Rect rect{x, y, width, height};
  SDL_RenderFillRect(renderer, &rect);
}

// The side of one dot of a 16-dot-high cell, in pixels.
int dotSize(int cellHeight) { return std::max(1, (cellHeight + 8) / 16); }

// Box lines as rectangles. A line's strokes are as thick as one dot of an
// 8 by 16 dot cell; each arm runs from the cell's edge to the centre, where
// it stops at the strokes it meets, so lines join across cells and double
// lines form their corners and crossings.
void drawBox(SDL_Renderer* renderer, const SDL_Rect& cell, Arms arms) {
  // Strokes as thick across as down at either width: doubling the vertical
  // ones with the cells would make 40-column boxes look lopsided.
  const int sw = dotSize(cell.h);  // width of a vertical stroke
  const int sh = sw;               // height of a horizontal stroke
  const int cx = cell.x + (cell.w - sw) / 2;
  const int cy = cell.y + (cell.h - sh) / 2;
  const int vertical = std::max(arms.up, arms.down);
  const int horizontal = std::max(arms.left, arms.right);

  // Left and right arms.
  for (const bool toRight : {false, true}) {
    const int kind = toRight ? arms.right : arms.left;
    if (kind == 0) continue;
    const bool opposite = (toRight ? arms.left : arms.right) != 0;
    const int nearLine = toRight ? cx + sw : cx - sw;
    const int farLine = toRight ? cx - sw : cx + sw;
    for (int stroke = 0; stroke < kind; ++stroke) {
      const int y = kind == 1 ? cy : stroke == 0 ? cy - sh : cy + sh;
      int reach = cx;
      if (vertical == 2 && kind == 1 && !opposite) {
        reach = arms.up && arms.down ? nearLine : farLine;
      } else if (vertical == 2 && kind == 2) {
        reach = (stroke == 0 ? arms.up : arms.down) ? nearLine : farLine;
      }
      if (toRight) {
        fill(renderer, reach, y, cell.x + cell.w - reach, sh);
      } else {
        fill(renderer, cell.x, y, reach + sw - cell.x, sh);
      }
    }
  }
  // Up and down arms.
  for (const bool down : {false, true}) {
    const int kind = down ? arms.down : arms.up;
    if (kind == 0) continue;
    const bool opposite = (down ? arms.up : arms.down) != 0;
    const int nearLine = down ? cy + sh : cy - sh;
    const int farLine = down ? cy - sh : cy + sh;
    for (int stroke = 0; stroke < kind; ++stroke) {
      const int x = kind == 1 ? cx : stroke == 0 ? cx - sw : cx + sw;
      int reach = cy;
      if (horizontal == 2 && kind == 1 && !opposite) {
        reach = arms.left && arms.right ? nearLine : farLine;
      } else if (horizontal == 2 && kind == 2) {
        reach = (stroke == 0 ? arms.left : arms.right) ? nearLine : farLine;
      }
      if (down) {
        fill(renderer, x, reach, sw, cell.y + cell.h - reach);
      } else {
        fill(renderer, x, cell.y, sw, reach + sh - cell.y);
      }
    }
  }
}

// Whether dot (i, j) of a shade is ink; the dots are counted from the
// cells' top left corner, so the pattern runs on from cell to cell.
bool shadeDot(int level, int i, int j) {
  const bool quarter = (j % 2 == 0 && i % 4 == 0) || (j % 2 == 1 && i % 4 == 2);
  switch (level) {
    case 0:
      return quarter;
    case 1:
      return (i + j) % 2 == 0;
    default:
      return !((j % 2 == 0 && i % 4 == 2) || (j % 2 == 1 && i % 4 == 0));
  }
}

constexpr int SHADE_PERIOD_DOTS_ACROSS = 4;
constexpr int SHADE_PERIOD_DOTS_DOWN = 2;

}  // namespace

WindowLayout layoutWindow(int pixelWidth, int pixelHeight) {
  int cellHeight = std::min(pixelWidth / LAYOUT_WIDTH_IN_CELL_HEIGHTS, pixelHeight / LAYOUT_HEIGHT_IN_CELL_HEIGHTS);
  cellHeight = std::max(cellHeight - cellHeight % 2, 2);
  WindowLayout layout;
  layout.cellHeight = cellHeight;
  layout.cellWidth = cellHeight / 2;
  layout.left = (pixelWidth - LAYOUT_COLUMNS * layout.cellWidth) / 2;
  layout.top = (pixelHeight - LAYOUT_ROWS * cellHeight) / 2;
  return layout;
}

// --- what SDL holds ------------------------------------------------------------

struct Window::Sdl {
  bool video = false;
  bool ttf = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  TTF_Font* font = nullptr;

  WindowLayout layout;  // of the frame being drawn
  int columns = 80;
  // Where cell (1, 1) is drawn: the top left of the frame texture, or of
  // the cells' area in the window when drawing there directly.
  int originX = 0;
  int originY = 0;

  // The cells as last drawn, kept between frames so that a frame redraws
  // only the cells that changed; null where the renderer cannot draw into
  // a texture, and then every frame draws every cell.
  SDL_Texture* frame = nullptr;
  int frameWidth = 0;
  int frameHeight = 0;

  // White glyphs of an 80-column cell, tinted when drawn and stretched at
  // 40 columns; made when first needed.
  int glyphWidth = 0;
  int glyphHeight = 0;
  std::array<SDL_Texture*, 256> glyphs{};

  // White shade patterns a little larger than a cell, so that a cell can
  // take its piece at its place in the pattern.
  int shadeCellWidth = 0;
  int shadeCellHeight = 0;
  int dot = 1;
  std::array<SDL_Texture*, 3> shades{};

  Sdl() = default;
  Sdl(const Sdl&) = delete;
  Sdl& operator=(const Sdl&) = delete;
  ~Sdl() {
    dropTextures();
    if (font) TTF_CloseFont(font);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (ttf) TTF_Quit();
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void dropGlyphs() {
    for (auto& texture : glyphs) {
      if (texture) SDL_DestroyTexture(texture);
      texture = nullptr;
    }
  }
  void dropShades() {
    for (auto& texture : shades) {
      if (texture) SDL_DestroyTexture(texture);
      texture = nullptr;
    }
    shadeCellWidth = shadeCellHeight = 0;
  }
  void dropFrame() {
    if (frame) SDL_DestroyTexture(frame);
    frame = nullptr;
    frameWidth = frameHeight = 0;
  }
  void dropTextures() {
    dropGlyphs();
    dropShades();
    dropFrame();
    glyphWidth = glyphHeight = 0;
  }

  // A frame texture of the cells' size; false when there can be none.
  // `fresh` tells that its contents are unknown.
  bool makeFrame(bool& fresh) {
    const int width = LAYOUT_COLUMNS * layout.cellWidth;
    const int height = LAYOUT_ROWS * layout.cellHeight;
    if (frame && frameWidth == width && frameHeight == height) return true;
    dropFrame();
    fresh = true;
    if (SDL_RenderTargetSupported(renderer) != SDL_TRUE) return false;
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!frame) return false;
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    frameWidth = width;
    frameHeight = height;
    return true;
  }

  int cellWidth() const { return layout.cellWidth * (LAYOUT_COLUMNS / columns); }

  SDL_Rect cellRect(int row, int column) const {
    const int width = cellWidth();
    return {originX + (column - 1) * width, originY + (row - 1) * layout.cellHeight, width, layout.cellHeight};
  }

  // The largest size at which the font's glyphs fit an 80-column cell.
  void fitFont() {
    if (glyphWidth == layout.cellWidth && glyphHeight == layout.cellHeight) return;
    dropGlyphs();
    glyphWidth = layout.cellWidth;
    glyphHeight = layout.cellHeight;
    for (int size = glyphHeight; size > 1; --size) {
      if (TTF_SetFontSize(font, size) != 0) continue;
      int advance = 0;
      if (TTF_GlyphMetrics32(font, U'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0) continue;
      if (TTF_FontHeight(font) <= glyphHeight && advance <= glyphWidth) break;
    }
  }

  SDL_Texture* glyph(std::uint8_t code) {
    SDL_Texture*& texture = glyphs[code];
    if (texture) return texture;
    SDL_Surface* drawn = TTF_RenderGlyph32_Blended(font, cp437ToUnicode(code), SDL_Color{255, 255, 255, 255});
    SDL_Surface* cell = SDL_CreateRGBSurfaceWithFormat(0, glyphWidth, glyphHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (drawn && cell) {
      // Transparent white around the ink, so stretching blends no dark edge.
      SDL_FillRect(cell, nullptr, 0x00ffffff);
      SDL_SetSurfaceBlendMode(drawn, SDL_BLENDMODE_NONE);
      SDL_Rect place{(glyphWidth - drawn->w) / 2, (glyphHeight - TTF_FontHeight(font)) / 2, drawn->w, drawn->h};
      SDL_BlitSurface(drawn, nullptr, cell, &place);
      texture = SDL_CreateTextureFromSurface(renderer, cell);
      if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
      }
    }
    if (drawn) SDL_FreeSurface(drawn);
    if (cell) SDL_FreeSurface(cell);
    return texture;
  }

  void makeShades() {
    const int width = cellWidth();
    if (shadeCellWidth == width && shadeCellHeight == layout.cellHeight && shades[0]) return;
    dropShades();
    shadeCellWidth = width;
    shadeCellHeight = layout.cellHeight;
    // Square dots at either width, so the shades look alike at both.
    dot = dotSize(layout.cellHeight);
    const int tileWidth = width + SHADE_PERIOD_DOTS_ACROSS * dot;
    const int tileHeight = layout.cellHeight + SHADE_PERIOD_DOTS_DOWN * dot;
    for (int level = 0; level < 3; ++level) {
      SDL_Surface* tile = SDL_CreateRGBSurfaceWithFormat(0, tileWidth, tileHeight, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!tile) continue;
      SDL_LockSurface(tile);
      for (int y = 0; y < tileHeight; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(tile->pixels) + y * tile->pitch);
        for (int x = 0; x < tileWidth; ++x) {
          line[x] = shadeDot(level, x / dot, y / dot) ? 0xffffffff : 0x00ffffff;
        }
      }
      SDL_UnlockSurface(tile);
      shades[level] = SDL_CreateTextureFromSurface(renderer, tile);
      if (shades[level]) SDL_SetTextureBlendMode(shades[level], SDL_BLENDMODE_BLEND);
      SDL_FreeSurface(tile);
    }
  }

  void drawShade(int level, int row, int column, const SDL_Rect& cell) {
    SDL_Texture* texture = shades[level];
    if (!texture) return;
    const SDL_Rect piece{((column - 1) * cell.w) % (SHADE_PERIOD_DOTS_ACROSS * dot),
                         ((row - 1) * cell.h) % (SHADE_PERIOD_DOTS_DOWN * dot), cell.w, cell.h};
    SDL_RenderCopy(renderer, texture, &piece, &cell);
  }
};

// --- opening and closing ---------------------------------------------------------

namespace {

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

// The largest even cell height whose window fits nine tenths of the desktop.
int startCellHeight() {
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 1024, 768};
  int height = std::min(usable.w * 9 / 10 / LAYOUT_WIDTH_IN_CELL_HEIGHTS,
                        usable.h * 9 / 10 / LAYOUT_HEIGHT_IN_CELL_HEIGHTS);
  height = std::clamp(height, SMALLEST_CELL_HEIGHT, LARGEST_START_CELL_HEIGHT);
  return height - height % 2;
}

}  // namespace

bool Window::available() {
  setHints();
  if (startVideo() != 0) return false;
  const bool real = !headless(SDL_GetCurrentVideoDriver());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

Window::Window(BlinkClock clock) : sdl_(std::make_unique<Sdl>()), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return static_cast<std::uint64_t>(SDL_GetTicks64()); };
  setHints();
  if (startVideo() != 0) throw WindowError(std::string("no display to open a window on: ") + SDL_GetError());
  sdl_->video = true;
  if (TTF_Init() != 0) throw WindowError(std::string("cannot start the font renderer: ") + TTF_GetError());
  sdl_->ttf = true;

  const char* fontPath = std::getenv("KRAWLS_FONT");
  if (fontPath == nullptr || *fontPath == '\0') fontPath = DEBIAN_FONT;
  sdl_->font = TTF_OpenFont(fontPath, 16);
  if (!sdl_->font) {
    throw WindowError(std::string("cannot read the font ") + fontPath + " (" + TTF_GetError() +
                      "): install fonts-dejavu-core or name a monospaced font in KRAWLS_FONT");
  }

  const int cellHeight = startCellHeight();
  sdl_->window = SDL_CreateWindow("KRAWLS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  LAYOUT_WIDTH_IN_CELL_HEIGHTS * cellHeight, LAYOUT_HEIGHT_IN_CELL_HEIGHTS * cellHeight,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl_->window) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(sdl_->window, LAYOUT_WIDTH_IN_CELL_HEIGHTS * SMALLEST_CELL_HEIGHT,
                           LAYOUT_HEIGHT_IN_CELL_HEIGHTS * SMALLEST_CELL_HEIGHT);
  sdl_->renderer = SDL_CreateRenderer(sdl_->window, -1, SDL_RENDERER_ACCELERATED);
  if (!sdl_->renderer) sdl_->renderer = SDL_CreateRenderer(sdl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl_->renderer) throw WindowError(std::string("cannot draw in the window: ") + SDL_GetError());

  wakeEventType_ = SDL_RegisterEvents(1);
  if (wakeEventType_ == static_cast<std::uint32_t>(-1)) throw WindowError("SDL has no event type left for wake-ups");
  // The pointer plays no part; its moves would only wake the wait.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StartTextInput();
  cursorSince_ = now();
}

Window::~Window() { finish(); }

void Window::finish() { sdl_.reset(); }

// --- console::Display --------------------------------------------------------------

int Window::startColumns() const { return MAX_COLUMNS; }

void Window::setColumns(int columns) {
  if (columns != 40 && columns != MAX_COLUMNS) console::illegalFunctionCall("setColumns");
  if (columns == columns_) return;
  columns_ = columns;
  cells_.fill(console::Cell{});
  changed_ = true;
}

void Window::putCell(int row, int column, console::Cell cell) {
  if (row < 1 || row > ROWS || column < 1 || column > columns_) console::illegalFunctionCall("putCell");
  console::Cell& held = cells_[(row - 1) * MAX_COLUMNS + column - 1];
  if (held == cell) return;
  held = cell;
  changed_ = true;
}

void Window::placeCursor(int row, int column, console::CursorLook look) {
  if (row < 1 || row > ROWS || column < 1 || column > columns_) console::illegalFunctionCall("placeCursor");
  if (row == cursorRow_ && column == cursorColumn_ && look == look_) return;
  // A cursor that moves shows at once, so that typing never hides it.
  if (look.visible) cursorSince_ = now();
  cursorRow_ = row;
  cursorColumn_ = column;
  look_ = look;
  changed_ = true;
}

void Window::setBorder(int colour) {
  if (colour < 0 || colour > 15) console::illegalFunctionCall("setBorder");
  if (colour == border_) return;
  border_ = colour;
  changed_ = true;
}

// The game's sound comes from its own tone output; the window has no bell.
void Window::ringBell() {}

// --- keys and waits ---------------------------------------------------------------------

std::optional<console::KeyPress> Window::takeKey() {
  handleEvents();
  if (keys_.empty()) return std::nullopt;
  const console::KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

void Window::waitForEvent() {
  if (!sdl_) return;
  for (;;) {
    handleEvents();
    throwIfClosed();
    renderIfChanged();
    if (!keys_.empty() || woken_) {
      woken_ = false;
      return;
    }
    sleepForEvent(millisecondsToBlink());
  }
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

void Window::handleEvent(const SDL_Event& event) {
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
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          hidden_ = false;
          changed_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          changed_ = true;
          break;
        default:
          break;
      }
      return;
    case SDL_KEYDOWN:
      // A key press that is a key by itself may also bring text (Alt+A
      // types an a on some systems): that text is not a second key.
      if (const auto key = keyFromKeyDown(event.key.keysym.sym, event.key.keysym.mod)) {
        keys_.push_back(*key);
        dropText_ = true;
      } else {
        dropText_ = false;
      }
      return;
    case SDL_KEYUP:
      dropText_ = false;
      return;
    case SDL_TEXTINPUT:
      if (dropText_) {
        dropText_ = false;
        return;
      }
      for (const auto& key : keysFromText(event.text.text)) keys_.push_back(key);
      return;
    case SDL_RENDER_DEVICE_RESET:
      if (sdl_) sdl_->dropTextures();
      repaint_ = changed_ = true;
      return;
    case SDL_RENDER_TARGETS_RESET:
      repaint_ = changed_ = true;
      return;
    default:
      if (event.type == wakeEventType_) {
        wakePending_.store(false);
        woken_ = true;
      }
      return;
  }
}

void Window::throwIfClosed() const {
  if (closed_) throw console::ProgramEnd{0, 0, {}};
}

// --- drawing --------------------------------------------------------------------------------

std::uint64_t Window::now() const { return clock_(); }

bool Window::cursorPhaseOn() const {
  const std::uint64_t t = now();
  const std::uint64_t since = t > cursorSince_ ? t - cursorSince_ : 0;
  return (since / CURSOR_BLINK_MILLISECONDS) % 2 == 0;
}

bool Window::textPhaseOn() const { return (now() / TEXT_BLINK_MILLISECONDS) % 2 == 0; }

bool Window::blinkingCells() const {
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < columns_; ++column) {
      if (cells_[row * MAX_COLUMNS + column].attribute & 0x80) return true;
    }
  }
  return false;
}

int Window::millisecondsToBlink() const {
  if (hidden_) return -1;  // nobody sees it blink
  const std::uint64_t t = now();
  int next = -1;
  if (look_.visible) {
    const std::uint64_t since = t > cursorSince_ ? t - cursorSince_ : 0;
    next = static_cast<int>(CURSOR_BLINK_MILLISECONDS - since % CURSOR_BLINK_MILLISECONDS);
  }
  if (blinkingCells()) {
    const int text = static_cast<int>(TEXT_BLINK_MILLISECONDS - t % TEXT_BLINK_MILLISECONDS);
    next = next < 0 ? text : std::min(next, text);
  }
  return next;
}

void Window::renderIfChanged() {
  if (!sdl_) return;
  const bool due = changed_ || (look_.visible && cursorPhaseOn() != shownCursorPhase_) ||
                   (textPhaseOn() != shownTextPhase_ && blinkingCells());
  if (!due) return;
  drawFrame();
  SDL_RenderPresent(sdl_->renderer);
}

void Window::drawFrame() {
  Sdl& sdl = *sdl_;
  SDL_Renderer* renderer = sdl.renderer;
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  const WindowLayout layout = layoutWindow(width, height);
  if (layout.cellWidth != sdl.layout.cellWidth || layout.cellHeight != sdl.layout.cellHeight ||
      columns_ != sdl.columns) {
    repaint_ = true;
  }
  sdl.layout = layout;
  sdl.columns = columns_;
  sdl.fitFont();
  sdl.makeShades();
  const bool textPhase = textPhaseOn();

  const bool framed = sdl.makeFrame(repaint_);
  if (framed) {
    SDL_SetRenderTarget(renderer, sdl.frame);
    sdl.originX = sdl.originY = 0;
  } else {
    SDL_SetRenderTarget(renderer, nullptr);
    setColour(renderer, border_);
    SDL_RenderClear(renderer);
    sdl.originX = layout.left;
    sdl.originY = layout.top;
    repaint_ = true;
  }
  for (int row = 1; row <= ROWS; ++row) {
    for (int column = 1; column <= columns_; ++column) {
      const std::size_t i = static_cast<std::size_t>(row - 1) * MAX_COLUMNS + column - 1;
      const console::Cell cell = cells_[i];
      const bool blinked = (cell.attribute & 0x80) && textPhase != shownTextPhase_;
      if (!repaint_ && !blinked && drawn_[i] == cell) continue;
      drawCell(row, column, textPhase);
      drawn_[i] = cell;
    }
  }
  repaint_ = false;
  if (framed) {
    SDL_SetRenderTarget(renderer, nullptr);
    setColour(renderer, border_);
    SDL_RenderClear(renderer);
    const SDL_Rect area{layout.left, layout.top, sdl.frameWidth, sdl.frameHeight};
    SDL_RenderCopy(renderer, sdl.frame, nullptr, &area);
    sdl.originX = layout.left;
    sdl.originY = layout.top;
  }
  drawCursor();

  shownTextPhase_ = textPhase;
  shownCursorPhase_ = cursorPhaseOn();
  changed_ = false;
}

void Window::drawCell(int row, int column, bool textPhase) {
  const console::Cell cell = cells_[(row - 1) * MAX_COLUMNS + column - 1];
  Sdl& sdl = *sdl_;
  SDL_Renderer* renderer = sdl.renderer;
  const SDL_Rect rect = sdl.cellRect(row, column);
  setColour(renderer, (cell.attribute >> 4) & 7);
  SDL_RenderFillRect(renderer, &rect);
  if ((cell.attribute & 0x80) && !textPhase) return;
  const std::uint8_t code = cell.code;
  if (code == 0 || code == 32 || code == 255) return;
  const int ink = cell.attribute & 15;

  if (code >= FIRST_SHADE && code < FIRST_BOX) {
    if (SDL_Texture* shade = sdl.shades[code - FIRST_SHADE]) {
      const std::uint32_t rgb = PALETTE[ink];
      SDL_SetTextureColorMod(shade, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
      sdl.drawShade(code - FIRST_SHADE, row, column, rect);
    }
    return;
  }
  setColour(renderer, ink);
  if (code >= FIRST_BOX && code <= LAST_BOX) {
    drawBox(renderer, rect, BOX_ARMS[code - FIRST_BOX]);
    return;
  }
  switch (code) {
    case FULL_BLOCK:
      fill(renderer, rect.x, rect.y, rect.w, rect.h);
      return;
    case LOWER_HALF:
      fill(renderer, rect.x, rect.y + rect.h / 2, rect.w, rect.h - rect.h / 2);
      return;
    case UPPER_HALF:
      fill(renderer, rect.x, rect.y, rect.w, rect.h / 2);
      return;
    case LEFT_HALF:
      fill(renderer, rect.x, rect.y, rect.w / 2, rect.h);
      return;
    case RIGHT_HALF:
      fill(renderer, rect.x + rect.w / 2, rect.y, rect.w - rect.w / 2, rect.h);
      return;
    case SMALL_SQUARE:
      // Half the cell each way, centred: square at 40 columns.
      fill(renderer, rect.x + rect.w / 4, rect.y + rect.h / 4, rect.w / 2, rect.h / 2);
      return;
    default:
      break;
  }
  if (SDL_Texture* glyph = sdl.glyph(code)) {
    const std::uint32_t rgb = PALETTE[ink];
    SDL_SetTextureColorMod(glyph, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    SDL_RenderCopy(renderer, glyph, nullptr, &rect);
  }
}

// The cursor takes the ink of the cell it stands on, over scan lines
// first..last of eight (a first line after the last wraps round).
void Window::drawCursor() {
  if (!look_.visible || !cursorPhaseOn()) return;
  Sdl& sdl = *sdl_;
  const SDL_Rect rect = sdl.cellRect(cursorRow_, cursorColumn_);
  setColour(sdl.renderer, cells_[(cursorRow_ - 1) * MAX_COLUMNS + cursorColumn_ - 1].attribute & 15);
  const auto lines = [&](int first, int last) {
    const int top = rect.y + first * rect.h / 8;
    const int bottom = rect.y + (last + 1) * rect.h / 8;
    fill(sdl.renderer, rect.x, top, rect.w, bottom - top);
  };
  const int first = std::clamp(look_.firstLine, 0, 7);
  const int last = std::clamp(look_.lastLine, 0, 7);
  if (first <= last) {
    lines(first, last);
  } else {
    lines(first, 7);
    lines(0, last);
  }
}

Window::Picture Window::capture() {
  Picture picture;
  if (!sdl_) return picture;
  drawFrame();
  SDL_GetRendererOutputSize(sdl_->renderer, &picture.width, &picture.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, picture.pixels.data(), picture.width * 4);
  SDL_RenderPresent(sdl_->renderer);
  return picture;
}

Window::PixelRect Window::cellRect(int row, int column) const {
  if (!sdl_) return {};
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(sdl_->renderer, &width, &height);
  const WindowLayout layout = layoutWindow(width, height);
  const int cellWidth = layout.cellWidth * (MAX_COLUMNS / columns_);
  return {layout.left + (column - 1) * cellWidth, layout.top + (row - 1) * layout.cellHeight, cellWidth,
          layout.cellHeight};
}

}  // namespace platform
