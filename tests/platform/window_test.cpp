// The window host: the key mapping as tables, and the drawing judged by the
// pixels read back from SDL's renderer on a headless video driver.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/program_end.h"
#include "platform/window_keys.h"

namespace {

using console::Cell;
using console::CursorLook;
using console::KeyPress;
using platform::Window;

// Builds a press known by its character code; extended() takes a scan code instead. The two number
// ranges overlap: extended(75) is Left, while ordinary(75) is the letter K, so the kind matters as
// much as the number.
KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

// --- key presses ------------------------------------------------------------------

TEST(WindowKeys, KeyPressesGiveTheirKeys) {
  struct Case {
    const char* name;
    SDL_Keycode key;
    std::uint16_t modifiers;
    // Empty when the key press itself must give nothing. Printable characters arrive in a separate
    // text event, so a key reported here as well would be typed twice.
    std::optional<KeyPress> expected;
  };
  const KeyPress breakKey{KeyPress::Kind::Break, 0};
  // Modifiers pick between codes: Left is 75, still 75 with Shift, but 115 with Ctrl. Ctrl with a
  // letter gives its place in the alphabet, so A is 1 and Z is 26 with or without Shift. Alt with
  // a letter gives an extended code, yet Ctrl and Alt together give nothing, since that pair is
  // used to type characters.
  const Case kCases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, ordinary(13)},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, ordinary(13)},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, ordinary(8)},
      {"Ctrl+Backspace", SDLK_BACKSPACE, KMOD_LCTRL, ordinary(127)},
      {"Tab", SDLK_TAB, KMOD_NONE, ordinary(9)},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, extended(15)},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, ordinary(27)},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, ordinary(1)},
      {"Ctrl+C goes on as a key", SDLK_c, KMOD_RCTRL, ordinary(3)},
      {"Ctrl+Shift+Z", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, ordinary(26)},
      {"Ctrl+Break", SDLK_PAUSE, KMOD_LCTRL, breakKey},
      {"Pause alone", SDLK_PAUSE, KMOD_NONE, std::nullopt},
      {"F1", SDLK_F1, KMOD_NONE, extended(59)},
      {"F10", SDLK_F10, KMOD_NONE, extended(68)},
      {"F11", SDLK_F11, KMOD_NONE, extended(133)},
      {"F12", SDLK_F12, KMOD_NONE, extended(134)},
      {"Home", SDLK_HOME, KMOD_NONE, extended(71)},
      {"Up", SDLK_UP, KMOD_NONE, extended(72)},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, extended(73)},
      {"Left", SDLK_LEFT, KMOD_NONE, extended(75)},
      {"Right", SDLK_RIGHT, KMOD_NONE, extended(77)},
      {"End", SDLK_END, KMOD_NONE, extended(79)},
      {"Down", SDLK_DOWN, KMOD_NONE, extended(80)},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, extended(81)},
      {"Ins", SDLK_INSERT, KMOD_NONE, extended(82)},
      {"Del", SDLK_DELETE, KMOD_NONE, extended(83)},
      {"Shift+Left stays Left", SDLK_LEFT, KMOD_RSHIFT, extended(75)},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, extended(115)},
      {"Ctrl+Right", SDLK_RIGHT, KMOD_RCTRL, extended(116)},
      {"Ctrl+End", SDLK_END, KMOD_LCTRL, extended(117)},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, KMOD_LCTRL, extended(118)},
      {"Ctrl+Home", SDLK_HOME, KMOD_LCTRL, extended(119)},
      {"Alt+Q", SDLK_q, KMOD_LALT, extended(16)},
      {"Alt+A", SDLK_a, KMOD_LALT, extended(30)},
      {"Alt+M", SDLK_m, KMOD_RALT, extended(50)},
      {"Alt+Z", SDLK_z, KMOD_LALT, extended(44)},
      {"AltGr+Q types its character", SDLK_q, KMOD_MODE, std::nullopt},
      {"Ctrl+Alt+Q types its character", SDLK_q, KMOD_LCTRL | KMOD_LALT, std::nullopt},
      {"a letter comes as text", SDLK_a, KMOD_NONE, std::nullopt},
      {"a capital comes as text", SDLK_a, KMOD_LSHIFT | KMOD_CAPS, std::nullopt},
      {"Space comes as text", SDLK_SPACE, KMOD_NONE, std::nullopt},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {"Caps Lock alone", SDLK_CAPSLOCK, KMOD_CAPS, std::nullopt},
      {"keypad 1 without Num Lock is End", SDLK_KP_1, KMOD_NONE, extended(79)},
      {"keypad 8 without Num Lock is Up", SDLK_KP_8, KMOD_NONE, extended(72)},
      {"keypad point without Num Lock is Del", SDLK_KP_PERIOD, KMOD_NONE, extended(83)},
      {"keypad 5 without Num Lock is nothing", SDLK_KP_5, KMOD_NONE, std::nullopt},
      {"keypad 1 with Num Lock comes as text", SDLK_KP_1, KMOD_NUM, std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::keyFromKeyDown(c.key, c.modifiers), c.expected) << c.name;
  }
}

TEST(WindowKeys, TypedTextGivesCodePage437Codes) {
  struct Case {
    const char* name;
    std::string utf8;
    // One event may give several keys or none. Characters without a code are dropped silently, and
    // a broken sequence must not swallow what follows: C3 before x loses the C3 and still yields
    // 120.
    std::vector<KeyPress> expected;
  };
  const Case kCases[] = {
      {"a small letter", "a", {ordinary(97)}},
      {"two characters in one event", "Ab", {ordinary(65), ordinary(98)}},
      {"an accented letter", "\u00e9", {ordinary(130)}},
      {"the ore square", "\u25a0", {ordinary(254)}},
      {"a smiling face is code 1", "\u263a", {ordinary(1)}},
      {"a character the code page lacks", "\u20ac", {}},
      {"a four-byte character", "\U0001F600", {}},
      {"a control character", "\x1b", {}},
      {"a cut-off sequence before a letter", "\xc3x", {ordinary(120)}},
      {"a stray continuation byte", "\x80y", {ordinary(121)}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::keysFromText(c.utf8), c.expected) << c.name;
  }
}

// --- layout -------------------------------------------------------------------------

TEST(WindowLayout, CellsKeepTheirShapeCentredInAMargin) {
  // The first two sizes and the last fit exactly. In 902x572 a cell height of 22 needs 41 * 22 =
  // 902 across and 26 * 22 = 572 down; the others leave pixels over in at least one direction.
  const std::pair<int, int> kSizes[] = {{902, 572}, {1312, 832}, {1920, 1080}, {800, 1000},
                                        {2000, 300}, {641, 401},  {328, 208}};
  for (const auto& [width, height] : kSizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const auto layout = platform::layoutWindow(width, height);
    const int areaWidth = 80 * layout.cellWidth;
    const int areaHeight = 25 * layout.cellHeight;
    EXPECT_EQ(layout.cellHeight, 2 * layout.cellWidth);
    // Twice the left margin plus the area may miss the width by one pixel, because an odd
    // remainder cannot be halved evenly. At 641 wide with cells 7 by 14 the area is 560, and 81
    // pixels are left to share.
    EXPECT_LE(std::abs(2 * layout.left + areaWidth - width), 1);
    EXPECT_LE(std::abs(2 * layout.top + areaHeight - height), 1);
    // The margin is at least half a cell height on each side. With cells half as wide as high, 80
    // columns take 40 heights and the margins one more, hence the 41 below; 25 rows and their
    // margins make the 26.
    EXPECT_GE(layout.left, layout.cellHeight / 2);
    EXPECT_GE(layout.top, layout.cellHeight / 2);
    // As large as the margin allows: two pixels more would not fit.
    const auto larger = layout.cellHeight + 2;
    EXPECT_TRUE(41 * larger > width || 26 * larger > height);
  }
}

// --- the window on a headless driver ---------------------------------------------------

constexpr std::uint32_t BLACK = 0x000000, BLUE = 0x0000aa, RED = 0xaa0000, GREY = 0xaaaaaa, YELLOW = 0xffff55;

// Forces a headless video driver; empty when none works here. The dummy
// driver draws with SDL's own software renderer: exact pixels, and no GPU
// library whose leaks would drown the sanitizers' report.
const std::string& headlessDriver() {
  // The search runs once, on the first call, and its result serves the whole process. The hint
  // stays set afterwards, so windows built later open on the driver found here.
  static const std::string driver = [] {
    for (const char* name : {"dummy", "offscreen"}) {
      // Override priority is needed because a driver named in the environment would otherwise win
      // over the hint, and the tests could open a real window.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        // Balances the trial initialisation, since SDL counts them; the Window under test then
        // starts the video subsystem itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::string(name);
      }
    }
    return std::string();
  }();
  return driver;
}

// Gives each test a fresh Window with a clock that moves only when the test moves it. Tests draw
// through the window, call capture(), then examine the stored picture with the helpers; anything
// drawn after a capture stays unseen until the next one.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also keeps the test body from running, so the bodies may use the window
    // without checking that it exists.
    if (headlessDriver().empty()) GTEST_SKIP() << "no SDL video driver can be initialised here";
    window.emplace([this] { return clock; });
  }

  // The mask drops the top byte, leaving red, green and blue to compare with the colour constants.
  std::uint32_t pixel(int x, int y) { return picture.at(x, y) & 0xffffff; }
  void capture() { picture = window->capture(); }

  // Pixels of `colour` within a rectangle.
  int count(const Window::PixelRect& r, std::uint32_t colour) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) n += pixel(x, y) == colour;
    }
    return n;
  }
  // The rectangle from the first column to the last, both included, in one row. Gaps at the seams
  // between cells fall inside it, which is what the joining tests look for.
  Window::PixelRect span(int row, int firstColumn, int lastColumn) {
    const auto first = window->cellRect(row, firstColumn);
    const auto last = window->cellRect(row, lastColumn);
    return {first.x, first.y, last.x + last.width - first.x, first.height};
  }
  // Pixel rows (or columns) of `r` that are `colour` all across (or down).
  int fullRows(const Window::PixelRect& r, std::uint32_t colour) {
    // A row counts only if its one-pixel-high strip is filled from edge to edge, so a single
    // missing pixel at a seam rules it out.
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y) n += count({r.x, y, r.width, 1}, colour) == r.width;
    return n;
  }
  int fullColumns(const Window::PixelRect& r, std::uint32_t colour) {
    int n = 0;
    for (int x = r.x; x < r.x + r.width; ++x) n += count({x, r.y, 1, r.height}, colour) == r.height;
    return n;
  }

  // The window's time source reads this through the fixture, so it is declared before the window:
  // members are destroyed in reverse order, and the clock outlives its reader.
  std::uint64_t clock = 0;
  std::optional<Window> window;
  Window::Picture picture;
};

// SetUp has just built a window on this driver, so being able to open one is not enough for
// available() to say yes.
TEST_F(WindowTest, AHeadlessDriverIsNoDisplayToPlayOn) { EXPECT_FALSE(Window::available()); }

TEST_F(WindowTest, StartsWideAndKeepsItsSizeAtFortyColumns) {
  EXPECT_EQ(window->startColumns(), 80);
  const auto wideFirst = window->cellRect(1, 1);
  const auto wideLast = window->cellRect(25, 80);
  window->setColumns(40);
  const auto narrowFirst = window->cellRect(1, 1);
  const auto narrowLast = window->cellRect(25, 40);
  EXPECT_EQ(narrowFirst.x, wideFirst.x);
  EXPECT_EQ(narrowFirst.y, wideFirst.y);
  // Forty cells of double width cover the same span as eighty, which is why the first cell's left
  // edge and the last cell's right edge must stay where they were.
  EXPECT_EQ(narrowFirst.width, 2 * wideFirst.width);
  EXPECT_EQ(narrowLast.x + narrowLast.width, wideLast.x + wideLast.width);
  EXPECT_EQ(narrowLast.y + narrowLast.height, wideLast.y + wideLast.height);
}

TEST_F(WindowTest, CellsShowTheirInkAndBackgroundInTheirPlace) {
  window->setColumns(40);
  window->setBorder(4);
  // The attribute holds the ink in its low four bits and the background above them: 14 is yellow
  // on black, and 0x47 below is grey (7) on red (4).
  window->putCell(3, 5, Cell{254, 14});   // ore
  window->putCell(3, 6, Cell{'A', 1});    // a krawl
  window->putCell(7, 9, Cell{' ', 0x47}); // grey on red
  capture();

  EXPECT_EQ(pixel(0, 0), RED) << "the border";
  const auto ore = window->cellRect(3, 5);
  EXPECT_EQ(pixel(ore.x + ore.width / 2, ore.y + ore.height / 2), YELLOW);
  // Two opposite corners stay black while the centre is yellow, so the ore square must be smaller
  // than its cell.
  EXPECT_EQ(pixel(ore.x, ore.y), BLACK);
  EXPECT_EQ(pixel(ore.x + ore.width - 1, ore.y + ore.height - 1), BLACK);
  EXPECT_EQ(count(window->cellRect(3, 4), YELLOW), 0);

  const auto letter = window->cellRect(3, 6);
  // A loose lower bound that does not depend on the font's exact shape: a 16 by 16 cell has 256
  // pixels, so more than 8 must be blue. The neighbours checked next must have none, which shows
  // the letter stays inside its cell.
  EXPECT_GT(count(letter, BLUE), letter.width * letter.height / 30);
  EXPECT_EQ(count(window->cellRect(3, 7), BLUE), 0);
  EXPECT_EQ(count(window->cellRect(2, 6), BLUE), 0);

  const auto red = window->cellRect(7, 9);
  // A space has no ink, so the background alone must fill the cell to its last pixel.
  EXPECT_EQ(count(red, RED), red.width * red.height);
  EXPECT_EQ(count(window->cellRect(7, 10), RED), 0);

  // The krawl moves on: the next frame shows the two changed cells anew
  // and keeps the rest.
  window->putCell(3, 6, Cell{0, 1});
  window->putCell(3, 7, Cell{'A', 1});
  capture();
  // The rectangles taken before the move still apply, as the column count has not changed. Code 0
  // draws no ink, so the old letter must vanish completely, while the ore and the red cell, not
  // put again, must survive the second frame.
  EXPECT_EQ(count(letter, BLUE), 0);
  EXPECT_EQ(count(letter, BLACK), letter.width * letter.height);
  EXPECT_GT(count(window->cellRect(3, 7), BLUE), 0);
  EXPECT_EQ(pixel(ore.x + ore.width / 2, ore.y + ore.height / 2), YELLOW);
  EXPECT_EQ(count(red, RED), red.width * red.height);
}

TEST_F(WindowTest, LinesBlocksAndShadesJoinAcrossCells) {
  // Three neighbouring columns give two seams to check. The rows are kept apart by empty ones, so
  // the strokes of one kind cannot be counted for another.
  for (int column = 3; column <= 5; ++column) {
    window->putCell(4, column, Cell{196, 7});   // ─
    window->putCell(6, column, Cell{205, 7});   // ═
    window->putCell(12, column, Cell{177, 7});  // ▒
  }
  for (int row = 8; row <= 10; ++row) {
    window->putCell(row, 3, Cell{179, 7});  // │
    window->putCell(row, 5, Cell{186, 7});  // ║
  }
  window->putCell(14, 3, Cell{206, 7});  // ╬
  capture();

  // One pixel row must be grey across all three cells; a break at either seam would bring the
  // count to 0.
  EXPECT_GE(fullRows(span(4, 3, 5), GREY), 1) << "─ runs on unbroken";
  EXPECT_GE(fullRows(span(6, 3, 5), GREY), 2) << "═ has two strokes, unbroken";
  const auto top = window->cellRect(8, 3);
  const auto bottom = window->cellRect(10, 3);
  EXPECT_GE(fullColumns({top.x, top.y, top.width, bottom.y + bottom.height - top.y}, GREY), 1);
  // The double line stands in column 5, two cell widths to the right of the rectangle measured
  // from column 3.
  EXPECT_GE(fullColumns({top.x + 2 * top.width, top.y, top.width, bottom.y + bottom.height - top.y}, GREY), 2);

  // The double crossing is four corners: its centre stays clear.
  const auto crossing = window->cellRect(14, 3);
  EXPECT_EQ(pixel(crossing.x + crossing.width / 2, crossing.y + crossing.height / 2), BLACK);
  EXPECT_GT(count(crossing, GREY), 0);

  // ▒ alternates dot by dot, across the cells' edges too.
  const auto shade = span(12, 3, 5);
  const int y = shade.y + shade.height / 2;
  // Lengths of same-coloured stretches along one pixel row in the middle of the shade. It starts
  // at 1 because the first pixel is already counted and the loop compares from the second.
  std::vector<int> runs{1};
  for (int x = shade.x + 1; x < shade.x + shade.width; ++x) {
    if (pixel(x, y) == pixel(x - 1, y)) {
      ++runs.back();
    } else {
      runs.push_back(1);
    }
  }
  ASSERT_GT(runs.size(), 4u);
  // The first and last runs are left out, as the span's edges may cut them short. Runs of 1, 2, 2,
  // 2, 1 pass, but 1, 2, 4, 2, 1 fail: two like dots met at a seam.
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], runs[1]) << "run " << i;
}

TEST_F(WindowTest, BlocksFillTheirPartsExactly) {
  struct Case {
    std::uint8_t code;
    bool topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case kCases[] = {
      {219, true, true, true, true},    {223, true, true, false, false}, {220, false, false, true, true},
      {221, true, false, true, false},  {222, false, true, false, true},
  };
  int row = 2;
  for (const Case& c : kCases) window->putCell(row++, 2, Cell{c.code, 14});
  capture();
  row = 2;
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    const auto r = window->cellRect(row++, 2);
    const bool parts[] = {c.topLeft, c.topRight, c.bottomLeft, c.bottomRight};
    int expected = 0;
    // Parts are numbered left to right, then top to bottom: an odd part is a right one, and 2 and
    // 3 are the lower ones. Each right or lower part runs to the cell's edge, so the four cover
    // the cell without overlap even when a side is odd.
    for (int part = 0; part < 4; ++part) {
      const int left = part % 2 == 0 ? 0 : r.width / 2;
      const int right = part % 2 == 0 ? r.width / 2 : r.width;
      const int upper = part < 2 ? 0 : r.height / 2;
      const int lower = part < 2 ? r.height / 2 : r.height;
      const Window::PixelRect quarter{r.x + left, r.y + upper, right - left, lower - upper};
      EXPECT_EQ(count(quarter, YELLOW), parts[part] ? quarter.width * quarter.height : 0) << "part " << part;
      if (parts[part]) expected += quarter.width * quarter.height;
    }
    EXPECT_EQ(count(r, YELLOW), expected);
  }
}

TEST_F(WindowTest, CursorShowsItsScanLinesAndBlinks) {
  struct Case {
    const char* name;
    CursorLook look;
    int firstInkLine;  // of eight; 8 for none
  };
  const Case kCases[] = {
      {"underline", {true, 7, 7}, 7},
      {"lower half", {true, 4, 7}, 4},
      {"hidden", {false, 7, 7}, 8},
  };
  window->setColumns(40);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Placing the default look first means each case changes the look of a cursor that has not
    // moved.
    window->placeCursor(10, 7, CursorLook{});
    window->placeCursor(10, 7, c.look);
    capture();
    const auto r = window->cellRect(10, 7);
    const int inkTop = c.firstInkLine * r.height / 8;
    EXPECT_EQ(count({r.x, r.y, r.width, inkTop}, GREY), 0);
    EXPECT_EQ(count({r.x, r.y + inkTop, r.width, r.height - inkTop}, GREY), r.width * (r.height - inkTop));
  }

  window->placeCursor(10, 8, CursorLook{true, 7, 7});
  const auto r = window->cellRect(10, 8);
  clock += 300;  // one blink phase on
  capture();
  EXPECT_EQ(count(r, GREY), 0) << "blinked off";
  // The clock now stands at 567 since the cursor was placed: it was off at 300 and must be on
  // again.
  clock += 267;
  capture();
  EXPECT_GT(count(r, GREY), 0) << "back on";
}

TEST_F(WindowTest, BlinkingCellsLoseTheirInkInTheOffPhase) {
  // The two cells differ only in the attribute's top bit, 0x80, which makes a cell blink. Both
  // must look alike at time 0; at 600 the first has lost its ink and the second keeps it.
  window->putCell(5, 5, Cell{219, 0x8e});
  window->putCell(5, 6, Cell{219, 0x0e});
  capture();
  EXPECT_EQ(count(window->cellRect(5, 5), YELLOW), count(window->cellRect(5, 6), YELLOW));
  clock += 600;
  capture();
  EXPECT_EQ(count(window->cellRect(5, 5), YELLOW), 0);
  EXPECT_GT(count(window->cellRect(5, 6), YELLOW), 0);
}

TEST_F(WindowTest, OutOfRangeArgumentsAreFatal) {
  const std::function<void(Window&)> kCases[] = {
      [](Window& w) { w.putCell(26, 1, Cell{}); },
      [](Window& w) { w.putCell(1, 0, Cell{}); },
      [](Window& w) { w.putCell(1, 81, Cell{}); },
      [](Window& w) { w.setColumns(40); w.putCell(1, 41, Cell{}); },
      [](Window& w) { w.placeCursor(0, 1, CursorLook{}); },
      [](Window& w) { w.setColumns(40); w.placeCursor(1, 41, CursorLook{}); },
      [](Window& w) { w.setBorder(16); },
      [](Window& w) { w.setColumns(60); },
  };
  int i = 0;
  for (const auto& act : kCases) {
    Window& w = *window;
    // Some cases switch to 40 columns before their bad call. Going back to 80 keeps that from
    // affecting the next case, such as one that relies on 81 being the first column too many.
    w.setColumns(80);
    EXPECT_THROW(act(w), console::FatalError) << "case " << i++;
  }
}

// --- keys and waits through SDL's queue ---------------------------------------------------

void pushKeyDown(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE) {
  // Zeroed first, so the fields not set here hold no stray values. SDL copies the event into its
  // queue, which lets this local one go out of scope after the push.
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushText(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array; this copy always ends it with a null and cuts text
  // that is too long.
  SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(WindowTest, KeysArriveInOrderAndAKeysOwnTextIsNotTypedAgain) {
  pushKeyDown(SDLK_h);
  pushText("h");
  pushKeyDown(SDLK_RETURN);
  pushKeyDown(SDLK_x, KMOD_LALT);
  pushText("x");  // some systems type the letter of Alt+X as well
  pushKeyDown(SDLK_e, KMOD_RSHIFT);
  pushText("\u00c9");
  pushKeyDown(SDLK_F1);
  std::vector<KeyPress> keys;
  while (auto key = window->takeKey()) keys.push_back(*key);
  // Five keys from eight events: h and the capital E with its accent come from their text alone,
  // as their key presses give nothing, while Alt+X comes from its key press and the x after it is
  // dropped.
  const std::vector<KeyPress> expected{ordinary('h'), ordinary(13), extended(45), ordinary(144), extended(59)};
  EXPECT_EQ(keys, expected);
}

TEST_F(WindowTest, PauseKeepsTheKeysThatArrive) {
  pushKeyDown(SDLK_ESCAPE);
  window->pause(1);
  // The key was queued before the pause, so the pause must keep it for takeKey, which then hands
  // it out just once.
  EXPECT_EQ(window->takeKey(), ordinary(27));
  EXPECT_EQ(window->takeKey(), std::nullopt);
}

TEST_F(WindowTest, WakeEndsAWaitFromAnotherThread) {
  window->wake();
  window->waitForEvent();  // a wake before the wait ends the next one
  // The wake may land before the wait begins or during it, depending on which thread gets ahead;
  // the wait must return either way.
  std::thread waker([this] { window->wake(); });
  window->waitForEvent();
  waker.join();
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAsAQuit) {
  const std::function<void(Window&)> kWaits[] = {
      [](Window& w) { w.waitForEvent(); },
      [](Window& w) { w.pause(10'000); },
  };
  for (const auto& wait : kWaits) {
    // Each kind of wait gets a window of its own, built after the old one is destroyed, so nothing
    // left from the first ending reaches the second.
    window.emplace([this] { return clock; });
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    try {
      wait(*window);
      // Reached only if the wait came back normally; closing must leave it by the exception, with
      // status 0, no signal and nothing to report.
      ADD_FAILURE() << "the wait returned";
    } catch (const console::ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
      EXPECT_EQ(end.signal, 0);
      EXPECT_TRUE(end.report.empty());
    }
  }
}

}  // namespace
