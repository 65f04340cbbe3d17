// The picture without a window: the pure renderer judged dot by dot against
// the glyphs' bitmaps (the installed console fonts' glyphs).
#include "kit/picture_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "window/console_font.h"

namespace {

using console::Cell;
using console::CursorLook;
using kit::Glyph;
using kit::GlyphSet;

// Loaded on first use and then shared, so the fonts are read once for all the tests.
const GlyphSet& consoleGlyphs() {
  static const GlyphSet glyphs = window::loadConsoleGlyphs();
  return glyphs;
}

// --- the renderer ------------------------------------------------------------------

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Drops the top byte, which holds the opacity, so that tests compare colours alone.
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff; }
};

// Draws a whole screen into a buffer just as wide as the picture. The buffer starts out filled
// with a value that is none of the expected colours, so a dot that was never drawn counts as
// wrong.
Picture render(const kit::ScreenImage& screen, kit::BlinkPhase phase, int scale) {
  Picture picture;
  picture.width = kit::PICTURE_WIDTH * scale;
  picture.height = kit::PICTURE_HEIGHT * scale;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0x12345678);
  kit::renderPicture(screen, phase, consoleGlyphs(), scale, picture.pixels.data(), picture.width);
  return picture;
}

// Colours as 0xRRGGBB, matching attributes 0, 1, 7 and 14, and 4 as a background.
constexpr std::uint32_t BLACK = 0x000000, BLUE = 0x0000aa, GREY = 0xaaaaaa, YELLOW = 0xffff55, RED = 0xaa0000;

TEST(WindowRenderer, CellsShowTheirGlyphsDotForDotInTheirColours) {
  struct Case {
    const char* name;
    int columns;
    Cell cell;
    // The cursor's phase comes first and the text's second, so {true, false} hides blinking
    // characters while the cursor stays lit.
    kit::BlinkPhase phase;
    CursorLook cursor;              // on the cell
    std::uint32_t ink, paper;
    // False when a blinking character is in its dark phase: the cell then shows its paper, except
    // where the cursor covers it.
    bool inkShows;
    // The cursor's look counts lines of 8 and each is two dot rows high, so {7, 7} covers rows 14
    // and 15, and {4, 7} covers rows 8 to 15.
    int cursorFirstRow, cursorLastRow;  // dot rows of 16; -1 for none
  };
  constexpr kit::BlinkPhase on{true, true};
  constexpr kit::BlinkPhase off{false, false};
  const Case kCases[] = {
      {"ore", 40, {254, 14}, on, {}, YELLOW, BLACK, true, -1, -1},
      {"krawl A", 40, {'A', 1}, on, {}, BLUE, BLACK, true, -1, -1},
      {"krawl B", 40, {'B', 1}, on, {}, BLUE, BLACK, true, -1, -1},
      {"krawl C", 40, {'C', 1}, on, {}, BLUE, BLACK, true, -1, -1},
      {"krawl D", 40, {'D', 1}, on, {}, BLUE, BLACK, true, -1, -1},
      {"compass line across", 40, {196, 14}, on, {}, YELLOW, BLACK, true, -1, -1},
      {"compass line down", 40, {179, 14}, on, {}, YELLOW, BLACK, true, -1, -1},
      {"compass crossing", 40, {197, 14}, on, {}, YELLOW, BLACK, true, -1, -1},
      {"title shade at 80 columns", 80, {176, 7}, on, {}, GREY, BLACK, true, -1, -1},
      {"blinking, on phase", 40, {'X', 0x8e}, on, {}, YELLOW, BLACK, true, -1, -1},
      {"blinking, off phase", 40, {'X', 0x8e}, {true, false}, {}, YELLOW, BLACK, false, -1, -1},
      {"grey on red", 80, {'Q', 0x47}, on, {}, GREY, RED, true, -1, -1},
      {"underline cursor", 40, {' ', 7}, on, {true, 7, 7}, GREY, BLACK, true, 14, 15},
      {"half-block cursor", 40, {'N', 7}, on, {true, 4, 7}, GREY, BLACK, true, 8, 15},
      {"cursor at 80 columns", 80, {'a', 14}, on, {true, 7, 7}, YELLOW, BLACK, true, 14, 15},
      {"cursor off phase", 40, {'N', 7}, off, {true, 4, 7}, GREY, BLACK, true, -1, -1},
      {"hidden cursor", 40, {'N', 7}, on, {false, 4, 7}, GREY, BLACK, true, -1, -1},
      {"cursor over a blinking cell off", 40, {'X', 0x8e}, {true, false}, {true, 4, 7}, YELLOW, BLACK, false, 8, 15},
  };
  constexpr int ROW = 9, COLUMN = 12;
  // Scale 1 gives the bare dots, and scale 3 shows that each is enlarged evenly.
  for (const int scale : {1, 3}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      kit::ScreenImage screen;
      screen.columns = c.columns;
      screen.at(ROW, COLUMN) = c.cell;
      // The cursor is put on the tested cell in every case, so those with a hidden or dark cursor
      // also show that it leaves no trace.
      screen.cursorRow = ROW;
      screen.cursorColumn = COLUMN;
      screen.cursor = c.cursor;
      const Picture picture = render(screen, c.phase, scale);

      const Glyph& glyph = consoleGlyphs()[c.cell.code];
      const auto place = kit::placeOfCell(c.columns, ROW, COLUMN, scale);
      // A 40-column cell has dots twice as wide as an 80-column one: at scale 3 a dot is 6 pixels
      // wide, and the cell 48 wide and 48 high.
      const int dotWidth = (80 / c.columns) * scale;
      ASSERT_EQ(place.width, 8 * dotWidth);
      ASSERT_EQ(place.height, 16 * scale);
      int wrong = 0;
      for (int y = 0; y < place.height; ++y) {
        for (int x = 0; x < place.width; ++x) {
          const int dotRow = y / scale;
          // The top bit is the leftmost dot. With dots 6 pixels wide, x = 13 lies in dot 2, which
          // is bit 0x20.
          const bool glyphDot = (glyph[static_cast<std::size_t>(dotRow)] & (0x80 >> (x / dotWidth))) != 0;
          // With -1 for both rows this is false throughout, since no dot row is below 0.
          const bool cursorDot = dotRow >= c.cursorFirstRow && dotRow <= c.cursorLastRow;
          // The cursor is drawn in the ink colour over the glyph, even while the glyph itself is
          // blinked off.
          const std::uint32_t expected = cursorDot || (c.inkShows && glyphDot) ? c.ink : c.paper;
          // Wrong dots are counted, so that a bad glyph gives one failure and not hundreds.
          wrong += picture.at(place.x + x, place.y + y) != expected;
        }
      }
      EXPECT_EQ(wrong, 0);
      // The cells around are blank, white on black: nothing spills over.
      for (const auto& [row, column] : {std::pair{ROW - 1, COLUMN}, std::pair{ROW + 1, COLUMN},
                                       std::pair{ROW, COLUMN - 1}, std::pair{ROW, COLUMN + 1}}) {
        const auto around = kit::placeOfCell(c.columns, row, column, scale);
        int ink = 0;
        for (int y = 0; y < around.height; ++y) {
          for (int x = 0; x < around.width; ++x) ink += picture.at(around.x + x, around.y + y) != BLACK;
        }
        EXPECT_EQ(ink, 0) << "cell " << row << "," << column;
      }
    }
  }
}

TEST(WindowRenderer, FillsThePictureAndNoMore) {
  kit::ScreenImage screen;
  screen.columns = 40;
  screen.at(1, 1) = Cell{219, 15};
  screen.at(25, 40) = Cell{219, 12};
  const int scale = 2;
  Picture picture;
  // The ten extra pixels per line tell the pitch from the width. A renderer that mixed them up
  // would slant the picture or write into the margin.
  picture.width = kit::PICTURE_WIDTH * scale + 10;  // a pitch wider than the picture
  picture.height = kit::PICTURE_HEIGHT * scale;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0x12345678);
  kit::renderPicture(screen, {}, consoleGlyphs(), scale, picture.pixels.data(), picture.width);
  EXPECT_EQ(picture.at(0, 0), 0xffffffu);
  // The last dot of the picture, 640 * 2 - 1 across and 400 * 2 - 1 down, belongs to the cell at
  // row 25, column 40, in light red (12).
  EXPECT_EQ(picture.at(1279, 799), 0xff5555u);
  // The fill value 0x12345678 without its top byte.
  EXPECT_EQ(picture.at(1280, 0), 0x345678u) << "the rest of the line is left alone";
  EXPECT_EQ(picture.pixels[0] >> 24, 0xffu) << "opaque";
}

// Each host draws only what changed since its last frame: the diff names
// every cell whose look changed and no other.
TEST(WindowRenderer, FrameDiffNamesTheCellsWhoseLookChanged) {
  using kit::CellSpan;
  struct Case {
    const char* name;
    // Applied to a copy of the screen shown before, so the two differ in just what the case names.
    void (*change)(kit::ScreenImage&);
    kit::BlinkPhase phase;  // of the new frame; the old one is all on
    std::vector<CellSpan> spans;
  };
  constexpr kit::BlinkPhase on{true, true};
  const Case kCases[] = {
      {"nothing", [](kit::ScreenImage&) {}, on, {}},
      {"one cell", [](kit::ScreenImage& s) { s.at(3, 7) = Cell{'X', 7}; }, on, {{3, 7, 7}}},
      {"a colour only", [](kit::ScreenImage& s) { s.at(4, 2).attribute = 14; }, on, {{4, 2, 2}}},
      {"two cells of a row make one span",
       [](kit::ScreenImage& s) {
         // The span covers columns 3 to 30, including the unchanged ones between the two cells.
         s.at(5, 3) = Cell{'a', 7};
         s.at(5, 30) = Cell{'b', 7};
       },
       on, {{5, 3, 30}}},
      {"cursor moved", [](kit::ScreenImage& s) { s.cursorRow = 10; }, on, {{2, 2, 2}, {10, 2, 2}}},
      {"cursor's look changed", [](kit::ScreenImage& s) { s.cursor.firstLine = 4; }, on, {{2, 2, 2}}},
      {"cursor's phase", [](kit::ScreenImage&) {}, {false, true}, {{2, 2, 2}}},
      {"hidden cursor: its phase shows nothing",
       [](kit::ScreenImage& s) { s.cursor.visible = false; }, on, {{2, 2, 2}}},
      {"blinking cells in the text phase", [](kit::ScreenImage&) {}, {true, false}, {{6, 9, 9}, {25, 40, 40}}},
      {"width", [](kit::ScreenImage& s) { s.columns = 80; }, on, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kit::ScreenImage shown;
    shown.columns = 40;
    // Bit 0x80 of the attribute makes these two cells blink. They must turn up when the text's
    // phase changes and stay out of the other cases.
    shown.at(6, 9) = Cell{'*', 0x8f};
    shown.at(25, 40) = Cell{'*', 0x8f};
    shown.cursorRow = 2;
    shown.cursorColumn = 2;
    shown.cursor = CursorLook{true, 7, 7};
    kit::ScreenImage screen = shown;
    c.change(screen);
    const auto spans = kit::changedCells(shown, on, screen, c.phase);
    // A new width moves every cell, so the answer is all 25 rows in full at the new width, columns
    // 1 to 80. The case's own span list is not used.
    if (screen.columns != shown.columns) {
      ASSERT_EQ(spans.size(), 25u);
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(spans[row - 1], (CellSpan{row, 1, 80}));
    } else {
      EXPECT_EQ(spans, c.spans);
    }
  }
}

TEST(WindowRenderer, DrawingChangedCellsLeavesTheRestAlone) {
  kit::ScreenImage screen;
  screen.columns = 40;
  screen.at(3, 5) = Cell{219, 15};
  // The neighbours hold full blocks in the screen image too, so a renderer that strayed outside
  // the span would leave visible marks.
  screen.at(3, 6) = Cell{219, 15};
  screen.at(4, 5) = Cell{219, 15};
  const int scale = 2;
  Picture picture;
  picture.width = kit::PICTURE_WIDTH * scale;
  picture.height = kit::PICTURE_HEIGHT * scale;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0x12345678);
  const kit::CellSpan spans[] = {{3, 5, 5}};
  kit::renderCells(screen, {}, consoleGlyphs(), scale, picture.pixels.data(), picture.width, spans);
  const auto inside = kit::placeOfCell(40, 3, 5, scale);
  EXPECT_EQ(picture.at(inside.x, inside.y), 0xffffffu);
  // The two opposite corners show that the cell is filled to its edges.
  EXPECT_EQ(picture.at(inside.x + inside.width - 1, inside.y + inside.height - 1), 0xffffffu);
  for (const auto& [row, column] : {std::pair{3, 6}, std::pair{4, 5}, std::pair{3, 4}}) {
    const auto other = kit::placeOfCell(40, row, column, scale);
    // Still the fill value: neither the blocks to the right and below nor the blank cell to the
    // left was drawn.
    EXPECT_EQ(picture.at(other.x, other.y), 0x345678u) << row << "," << column;
  }
}

// The scale is the largest whole number at which 640 x 400 fits both ways, and at least 1; half of
// what is left over goes to the left and top. For 1920 x 1080 the width allows 3 but the height 2,
// so left is (1920 - 1280) / 2 = 320 and top is (1080 - 800) / 2 = 140. A window that is too small
// gives negative offsets: (500 - 640) / 2 = -70.
TEST(WindowRenderer, LayoutTakesTheLargestWholeScaleCentred) {
  struct Case {
    int width, height, scale, left, top;
  };
  const Case kCases[] = {
      {640, 400, 1, 0, 0},   {704, 448, 1, 32, 24},  {1279, 799, 1, 319, 199},
      {1280, 800, 2, 0, 0},  {1920, 1080, 2, 320, 140}, {3840, 2160, 5, 320, 80},
      {2000, 410, 1, 680, 5}, {500, 300, 1, -70, -50},
  };
  for (const Case& c : kCases) {
    const auto layout = kit::layoutPicture(c.width, c.height);
    EXPECT_EQ(layout.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_EQ(layout.left, c.left) << c.width << "x" << c.height;
    EXPECT_EQ(layout.top, c.top) << c.width << "x" << c.height;
  }
}

TEST(WindowRenderer, BlinkingFollowsSeventyFramesASecond) {
  // Frame f starts at f * 1000 / 70 ms: the cursor changes every 8 frames
  // (114.3 ms), blinking characters every 16.
  struct Case {
    std::uint64_t ms;
    bool cursorOn, textOn;
    // Waits are in whole milliseconds, rounded up to the first one inside the new phase. Frame 8
    // starts at 114.3 ms, so from 0 the wait is 115, and from 115 the next change, frame 16 at
    // 228.6 ms, is 114 away.
    std::uint64_t toCursor, toText;
  };
  const Case kCases[] = {
      {0, true, true, 115, 229},     {114, true, true, 1, 115},  {115, false, true, 114, 114},
      {228, false, true, 1, 1},      {229, true, false, 114, 229}, {458, true, true, 114, 228},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ms);
    const auto phase = kit::blinkPhaseAt(c.ms);
    EXPECT_EQ(phase.cursorOn, c.cursorOn);
    EXPECT_EQ(phase.textOn, c.textOn);
    // The flag tells whether the cursor's changes count; without them the wait runs to the next
    // change of the blinking text.
    EXPECT_EQ(kit::millisecondsToNextPhase(c.ms, true), c.toCursor);
    EXPECT_EQ(kit::millisecondsToNextPhase(c.ms, false), c.toText);
    EXPECT_NE(kit::blinkPhaseAt(c.ms + c.toCursor).cursorOn, c.cursorOn);
    // Together with the line before, this pins the wait to the exact millisecond: one earlier and
    // the cursor has not changed yet, so a host that woke then would draw nothing new.
    EXPECT_EQ(kit::blinkPhaseAt(c.ms + c.toCursor - 1).cursorOn, c.cursorOn);
  }
}

}  // namespace
