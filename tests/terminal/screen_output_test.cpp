// The screen output is judged by what a real terminal emulator (libvterm)
// shows after being fed the bytes of render(), not by the bytes themselves.
#include "terminal/screen_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "support/emulated_screen.h"

namespace {

using console::Cell;
using console::CursorLook;
using terminal::ScreenOutput;
using terminal::TerminalTraits;

// The terminal the output is fed to, with the readings these tests compare.
class Terminal : public support::EmulatedScreen {
 public:
  using EmulatedScreen::EmulatedScreen;
  // Every character of a cell as UTF-8; a blank reads as a space.
  std::string glyph(int row, int column) const { return cellText(row, column); }
  // The palette index of a colour: -1 for the terminal's default.
  int foreground(int row, int column) const { return foregroundAt(row, column).paletteIndex(); }
  int background(int row, int column) const { return backgroundAt(row, column).paletteIndex(); }
  // The cursor's place in the same count as the cells: both start at 1, so game cell 2,4 on an
  // undoubled, unmargined 40-column terminal reads back as {2, 4}.
  std::pair<int, int> cursorPlace() const {
    const support::CursorState c = cursor();
    return {c.row, c.column};
  }
};

// Everything a terminal shows of one cell, for comparing two terminals.
std::string describe(const Terminal& t, int row, int column) {
  // The glyph comes first and the attributes follow in a fixed order, as in "─ fg11 bg0".
  // expectSameScreen relies on that to recognise a blank by the first character, and other tests
  // compare the whole string literally, so a change of format has to be made in all of them.
  return t.glyph(row, column) + " fg" + std::to_string(t.foreground(row, column)) + " bg" +
         std::to_string(t.background(row, column)) + (t.boldAt(row, column) ? " bold" : "") +
         (t.blinkAt(row, column) ? " blink" : "");
}

// Cells are compared first and the cursor last. The first differing cell ends this function
// through ASSERT_EQ, but not the test that called it, so a caller that loops has to ask
// HasFatalFailure itself. A cursor mismatch is reported without stopping anything.
void expectSameScreen(const Terminal& actual, const Terminal& expected, int columns, int rows, const std::string& when) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      // A blank shows no ink: only its background can be seen.
      std::string a = describe(actual, row, column), e = describe(expected, row, column);
      // Only when both cells are blank are foreground, bold and blink ignored. If just one is
      // blank, the full descriptions are compared and differ by their glyph.
      if (a[0] == ' ' && e[0] == ' ') {
        a = std::to_string(actual.background(row, column));
        e = std::to_string(expected.background(row, column));
      }
      ASSERT_EQ(a, e) << when << " at row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(actual.cursorPlace(), expected.cursorPlace()) << when;
  EXPECT_EQ(actual.cursor().visible, expected.cursor().visible) << when;
}

// The default attribute 7 shows as foreground 7 on background 0, so a test that cares only about
// glyphs need not name a colour.
constexpr Cell cell(std::uint8_t code, std::uint8_t attribute = 7) { return Cell{code, attribute}; }

// --- glyphs on the terminal --------------------------------------------------------

TEST(ScreenOutput, CellCodesShowAsGlyphsAndNeverAsControls) {
  struct Case {
    std::uint8_t code;
    const char* shown;
  };
  // Codes such as 7, 10, 13 and 27 would ring, move the cursor or start an escape sequence if sent
  // as they are; here each has a glyph of its own. 0 and 255 both read as a space.
  const Case kCases[] = {
      {0, " "},   {1, "☺"},   {2, "☻"},   {3, "♥"},   {4, "♦"},   {5, "♣"},   {6, "♠"},   {7, "•"},
      {8, "◘"},   {9, "○"},   {10, "◙"},  {11, "♂"},  {12, "♀"},  {13, "♪"},  {14, "♫"},  {15, "☼"},
      {16, "►"},  {17, "◄"},  {18, "↕"},  {19, "‼"},  {20, "¶"},  {21, "§"},  {22, "▬"},  {23, "↨"},
      {24, "↑"},  {25, "↓"},  {26, "→"},  {27, "←"},  {28, "∟"},  {29, "↔"},  {30, "▲"},  {31, "▼"},
      {127, "⌂"}, {254, "■"}, {255, " "}, {130, "é"}, {65, "A"},  {176, "░"}, {219, "█"}, {196, "─"},
  };
  ScreenOutput screen(40, 25, {});
  Terminal terminal(40, 25);
  int i = 0;
  for (const Case& c : kCases) {
    // Twenty codes fill a row, each followed by an 'x'. Case 21 lands on row 2, column 3, with its
    // 'x' in column 4. The 'x' is the probe: a glyph that took two columns or none, or acted as a
    // control, would leave it in the wrong place.
    screen.putCell(1 + i / 20, 1 + 2 * (i % 20), cell(c.code));
    screen.putCell(1 + i / 20, 2 + 2 * (i % 20), cell('x'));
    ++i;
  }
  const std::string out = screen.render(0);
  // Reading the bytes as unsigned keeps UTF-8 bytes from 0x80 up above the 0x20 limit. Below it
  // only escape, carriage return, line feed and backspace may pass, since they can serve to move
  // the cursor.
  for (unsigned char byte : out) {
    EXPECT_TRUE(byte >= 0x20 || byte == 0x1b || byte == '\r' || byte == '\n' || byte == '\b') << int(byte);
  }
  terminal.feed(out);
  i = 0;
  for (const Case& c : kCases) {
    EXPECT_EQ(terminal.glyph(1 + i / 20, 1 + 2 * (i % 20)), c.shown) << "code " << int(c.code);
    EXPECT_EQ(terminal.glyph(1 + i / 20, 2 + 2 * (i % 20)), "x") << "after code " << int(c.code);
    ++i;
  }
}

// --- colours ---------------------------------------------------------------------

TEST(ScreenOutput, TextColoursMapToTheTerminalsPalette) {
  struct Case {
    int colours;
    std::uint8_t attribute;
    int foreground, background;  // palette indices
    bool bold, blink;
  };
  // The attribute counts blue as 1 and red as 4, the terminal's palette the other way round, so
  // bits 0 and 2 change places: 0x0c is 4 plus bright 8, which becomes 1 + 8 = 9. The high digit
  // holds the background in its lower three bits and blink in its top bit: 0xfe gives background
  // 7, blinking, with foreground 6 -> 3, plus 8, = 11.
  const Case kCases[] = {
      {256, 0x01, 4, 0, false, false},   // blue
      {256, 0x04, 1, 0, false, false},   // red
      {256, 0x06, 3, 0, false, false},   // brown
      {256, 0x07, 7, 0, false, false},
      {256, 0x0e, 11, 0, false, false},  // yellow, bright
      {256, 0x09, 12, 0, false, false},  // light blue
      {256, 0x0c, 9, 0, false, false},   // light red
      {16, 0x0f, 15, 0, false, false},
      {256, 0x17, 7, 4, false, false},   // white on blue
      {256, 0x41, 4, 1, false, false},   // blue on red
      {256, 0x84, 1, 0, false, true},    // blinking red
      {256, 0xfe, 11, 7, false, true},
      {8, 0x0e, 3, 0, true, false},      // 8 colours: bright as bold
      {8, 0x09, 4, 0, true, false},
      {8, 0x01, 4, 0, false, false},
  };
  for (const Case& c : kCases) {
    TerminalTraits traits;
    traits.colours = c.colours;
    ScreenOutput screen(40, 25, traits);
    Terminal terminal(40, 25);
    // Plain cells stand on both sides of the tested one. The left one makes the output change
    // attributes in the middle of a row, and the right one shows whether bold, blink and
    // background are taken back afterwards.
    screen.putCell(5, 5, cell('A', 0x07));
    screen.putCell(5, 6, cell('K', c.attribute));
    screen.putCell(5, 7, cell('A', 0x07));
    terminal.feed(screen.render(0));
    const std::string what = "attribute " + std::to_string(c.attribute) + " at " + std::to_string(c.colours);
    EXPECT_EQ(terminal.foreground(5, 6), c.foreground) << what;
    EXPECT_EQ(terminal.background(5, 6), c.background) << what;
    EXPECT_EQ(terminal.boldAt(5, 6), c.bold) << what;
    EXPECT_EQ(terminal.blinkAt(5, 6), c.blink) << what;
    // The neighbours do not inherit anything.
    EXPECT_EQ(describe(terminal, 5, 7), "A fg7 bg0") << what;
  }
}

// With noColor set, every colour reads as the terminal's default, -1, both in a cell with a
// background and blink and in a margin with a border colour. The 40 doubled columns leave (100 -
// 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows before them, so cell 1,1 shows at 3,11.
TEST(ScreenOutput, NoColorShowsGlyphsOnly) {
  TerminalTraits traits;
  traits.noColor = true;
  ScreenOutput screen(100, 30, traits);
  Terminal terminal(100, 30);
  screen.setBorder(4);
  screen.setColumns(40);
  screen.putCell(1, 1, cell(254, 0x9e));
  terminal.feed(screen.render(0));
  EXPECT_EQ(describe(terminal, 3, 11), "■ fg-1 bg-1");
  EXPECT_EQ(describe(terminal, 1, 1), "  fg-1 bg-1");
  // A change of colour alone changes nothing to be seen.
  screen.putCell(1, 1, cell(254, 0x01));
  // The glyph is still 254 and only the attribute differs, so the diff has to be judged by what
  // would be shown, not by whether the stored cell changed.
  EXPECT_EQ(screen.render(10), "");
}

// --- geometry --------------------------------------------------------------------

TEST(ScreenOutput, StartColumnsFollowTheTerminalsWidth) {
  // The choice turns at exactly 80 columns: 79 still starts with 40, and 132 gets no more than 80.
  const std::pair<int, int> kCases[] = {{40, 40}, {79, 40}, {80, 80}, {132, 80}};
  for (auto [terminalColumns, start] : kCases) {
    EXPECT_EQ(ScreenOutput(terminalColumns, 25, {}).startColumns(), start) << terminalColumns;
  }
}

TEST(ScreenOutput, CellsLandCentredAndDoubledAtEightyColumns) {
  struct Case {
    int terminalColumns, terminalRows, mode;
    int row, column;                  // the game's cell
    int terminalRow, terminalColumn;  // where it shows
    bool doubled;
  };
  // The offsets are halves of the spare space, rounded down. On 79 x 26 the 40 columns stay
  // single, (79 - 40) / 2 = 19 go before them and (26 - 25) / 2 = 0 rows above, so cell 1,40 shows
  // at 1,59. On 100 x 30 cell 25,40 is doubled: 10 + 2 * 39 + 1 = 89, and row 25 + 2 = 27. With 24
  // rows there is no offset at all.
  const Case kCases[] = {
      {40, 25, 40, 1, 1, 1, 1, false},     {40, 25, 40, 25, 40, 25, 40, false},
      {40, 25, 40, 12, 17, 12, 17, false}, {40, 24, 40, 24, 40, 24, 40, false},
      {50, 24, 40, 24, 1, 24, 6, false},   {79, 26, 40, 1, 40, 1, 59, false},
      {80, 25, 80, 3, 5, 3, 5, false},     {80, 25, 80, 25, 80, 25, 80, false},
      {80, 25, 40, 3, 5, 3, 9, true},      {80, 25, 40, 25, 40, 25, 79, true},
      {100, 30, 40, 1, 1, 3, 11, true},    {100, 30, 40, 25, 40, 27, 89, true},
      {120, 40, 80, 1, 1, 8, 21, false},
  };
  for (const Case& c : kCases) {
    ScreenOutput screen(c.terminalColumns, c.terminalRows, {});
    Terminal terminal(c.terminalColumns, c.terminalRows);
    screen.setBorder(1);
    screen.setColumns(c.mode);
    screen.putCell(c.row, c.column, cell(196, 0x0e));
    terminal.feed(screen.render(0));
    const std::string what = std::to_string(c.terminalColumns) + "x" + std::to_string(c.terminalRows) + " mode " +
                             std::to_string(c.mode) + " cell " + std::to_string(c.row) + "," + std::to_string(c.column);
    EXPECT_EQ(describe(terminal, c.terminalRow, c.terminalColumn), "─ fg11 bg0") << what;
    // In a doubled cell the line glyph is repeated with its colours. In a single cell the next
    // column may be a game cell or margin with another background, so only the blank glyph is
    // compared, by cutting the description to the length of the expected text.
    const std::string right = c.doubled ? "─ fg11 bg0" : " ";
    // A cell in the terminal's last column, such as 25,40 on 40 x 25, has no neighbour to read.
    if (c.terminalColumn < c.terminalColumns) {
      const std::string shown = describe(terminal, c.terminalRow, c.terminalColumn + 1);
      EXPECT_EQ(shown.substr(0, right.size()), right) << what;
    }
    // Whatever lies outside the drawn area has the border colour.
    const bool margin = c.terminalColumns > c.mode * (c.doubled ? 2 : 1) || c.terminalRows > 25;
    // The corner stands for the whole margin here, because each listed case with a margin has
    // columns to spare on the left. Border 1 is blue, palette index 4.
    if (margin) {
      EXPECT_EQ(terminal.background(1, 1), 4) << what;
    }
  }
}

TEST(ScreenOutput, DoubledCellsJoinLinesBlocksAndShades) {
  struct Case {
    std::uint8_t code;
    const char* left;
    const char* right;
  };
  // The right half continues whatever leaves the glyph on its right side, in the same weight: 199
  // has a single arm there and 198 a double one, while 180 and 191 have none and get a blank. Half
  // blocks widen to a whole half of the pair, so 221 fills the left column and 222 the right one.
  // Letters and symbols are never repeated.
  const Case kCases[] = {
      {196, "─", "─"}, {197, "┼", "─"}, {194, "┬", "─"}, {193, "┴", "─"}, {195, "├", "─"}, {218, "┌", "─"},
      {180, "┤", " "}, {191, "┐", " "}, {179, "│", " "}, {205, "═", "═"}, {206, "╬", "═"}, {187, "╗", " "},
      {199, "╟", "─"}, {198, "╞", "═"}, {219, "█", "█"}, {220, "▄", "▄"}, {223, "▀", "▀"}, {176, "░", "░"},
      {178, "▓", "▓"}, {221, "█", " "}, {222, " ", "█"}, {254, "■", " "}, {65, "A", " "},  {1, "☺", " "},
  };
  ScreenOutput screen(80, 25, {});
  Terminal terminal(80, 25);
  screen.setColumns(40);
  int i = 0;
  for (const Case& c : kCases) {
    // Four game columns between codes leave blanks around each pair, so no glyph touches the next.
    // Game column 1 + 4k becomes terminal column 2 * (1 + 4k) - 1 = 1 + 8k, which is where the
    // second loop reads.
    screen.putCell(1 + i / 10, 1 + 4 * (i % 10), cell(c.code));
    ++i;
  }
  terminal.feed(screen.render(0));
  i = 0;
  for (const Case& c : kCases) {
    const int row = 1 + i / 10, column = 1 + 8 * (i % 10);
    EXPECT_EQ(terminal.glyph(row, column) + terminal.glyph(row, column + 1), std::string(c.left) + c.right)
        << "code " << int(c.code);
    ++i;
  }
}

TEST(ScreenOutput, BorderColourFillsTheMarginAndFollowsChanges) {
  ScreenOutput screen(100, 30, {});
  Terminal terminal(100, 30);
  screen.setColumns(40);
  screen.setBorder(1);
  terminal.feed(screen.render(0));
  // The drawn area covers rows 3 to 27 and columns 11 to 90. The places are chosen around its
  // edges: 3,10 and 3,91 lie just beside it and 28,11 just below, while 3,11 and 27,90, checked
  // next, are its own corners.
  const std::pair<int, int> kMargin[] = {{1, 1}, {2, 50}, {3, 10}, {3, 91}, {27, 100}, {28, 11}, {30, 100}};
  for (auto [row, column] : kMargin) EXPECT_EQ(terminal.background(row, column), 4) << row << "," << column;
  EXPECT_EQ(terminal.background(3, 11), 0);
  EXPECT_EQ(terminal.background(27, 90), 0);

  // A border change after the first frame must repaint the whole margin and leave the drawn cells'
  // background alone. Colour 12 is bright red, palette index 9.
  screen.setBorder(12);
  terminal.feed(screen.render(10));
  for (auto [row, column] : kMargin) EXPECT_EQ(terminal.background(row, column), 9) << row << "," << column;
  EXPECT_EQ(terminal.background(3, 11), 0);
}

// --- a terminal too small -----------------------------------------------------------

TEST(ScreenOutput, TooSmallTerminalShowsTheSizeNeededUntilItGrows) {
  struct Case {
    int startColumns, startRows, mode;
    int smallColumns, smallRows;
    const char* notice;
    const char* hint;  // two rows below, or "" where it does not fit
  };
  // The wording is the longest that fits the width. The full notice takes 46 characters, so 50
  // columns get it and 39 do not; the shorter one takes 25, and 12 columns are left with the bare
  // size. The hint likewise shrinks from 35 characters to 12. The height needed is 24 rows, not
  // 25, and the width needed is that of the mode in use.
  const Case kCases[] = {
      {39, 30, 40, 39, 30, "needs 40 x 24, is 39 x 30", "Enlarge it, or press Ctrl+C to quit"},
      {50, 25, 40, 50, 23, "KRAWLS needs 40 x 24, this terminal is 50 x 23", "Enlarge it, or press Ctrl+C to quit"},
      {80, 25, 80, 70, 25, "KRAWLS needs 80 x 24, this terminal is 70 x 25", "Enlarge it, or press Ctrl+C to quit"},
      {30, 20, 40, 30, 20, "needs 40 x 24, is 30 x 20", "Ctrl+C quits"},
      {12, 20, 40, 12, 20, "40 x 24", "Ctrl+C quits"},
      {10, 1, 40, 10, 1, "40 x 24", ""},
  };
  for (const Case& c : kCases) {
    ScreenOutput screen(c.startColumns, c.startRows, {});
    Terminal terminal(c.smallColumns, c.smallRows);
    screen.setColumns(c.mode);
    screen.putCell(1, 1, cell('A'));
    // Where the sizes differ, a normal frame is drawn first, so the notice has to replace what is
    // already on the terminal. The first case starts too small and shows the notice in its very
    // first frame.
    if (c.smallColumns != c.startColumns || c.smallRows != c.startRows) {
      terminal.feed(screen.render(0));
      screen.resize(c.smallColumns, c.smallRows);
    }
    terminal.feed(screen.render(0));
    // The middle row is rounded up: 30 rows give 15, 23 give 12 and 1 gives 1. With a single row
    // there is none two below it, so that case expects no hint.
    const int middle = (c.smallRows + 1) / 2;
    EXPECT_NE(terminal.rowText(middle).find(c.notice), std::string::npos) << terminal.rowText(middle);
    const bool hinted = c.hint[0] != '\0';
    if (hinted) {
      EXPECT_NE(terminal.rowText(middle + 2).find(c.hint), std::string::npos) << terminal.rowText(middle + 2);
    }
    for (int row = 1; row <= c.smallRows; ++row) {
      if (row == middle || (hinted && row == middle + 2)) continue;
      EXPECT_EQ(terminal.rowText(row), std::string(c.smallColumns, ' ')) << "row " << row;
    }
    EXPECT_FALSE(terminal.cursor().visible);

    // The game goes on underneath; nothing is sent meanwhile.
    screen.putCell(2, 3, cell('B', 0x0e));
    // Cell and cursor changes made while the notice stands are kept, though render returns nothing
    // for them. They are looked for again after the terminal has grown.
    screen.placeCursor(2, 4, CursorLook{true, 7, 7});
    EXPECT_EQ(screen.render(10), "");

    // The new width equals the mode's, so nothing is doubled or centred and game cells can be read
    // at their own coordinates. Both sides must be resized, since neither tells the other.
    const int bigColumns = c.mode == 80 ? 80 : 40;
    screen.resize(bigColumns, 25);
    terminal.resize(bigColumns, 25);
    terminal.feed(screen.render(20));
    EXPECT_EQ(terminal.rowText(1).substr(0, 1), "A");
    EXPECT_EQ(terminal.rowText(middle + 2).find("Ctrl+C"), std::string::npos);
    EXPECT_EQ(describe(terminal, 2, 3), "B fg11 bg0");
    EXPECT_EQ(terminal.rowText(middle).find("KRAWLS"), std::string::npos);
    EXPECT_EQ(terminal.cursorPlace(), std::make_pair(2, 4));
    EXPECT_TRUE(terminal.cursor().visible);
  }
}

// --- the cursor -----------------------------------------------------------------------

TEST(ScreenOutput, CursorStandsOnTheGamesCellWithItsShape) {
  struct Case {
    int terminalColumns, terminalRows;
    CursorLook look;
    int row, column;
    int terminalRow, terminalColumn;
    bool visible;
    int shape;
  };
  // The two numbers after the visible flag decide the shape: 7, 7 gives an underline and 4, 7 a
  // block. A doubled cell takes the cursor in its left half, so column 9 becomes 2 * 9 - 1 = 17.
  // With 24 terminal rows, row 25 has no line of its own and the cursor is held on row 24.
  const Case kCases[] = {
      {40, 25, {false, 7, 7}, 20, 9, 20, 9, false, 0},
      {40, 25, {true, 7, 7}, 20, 9, 20, 9, true, support::CURSOR_UNDERLINE},
      {40, 25, {true, 4, 7}, 22, 40, 22, 40, true, support::CURSOR_BLOCK},
      {80, 25, {true, 7, 7}, 20, 9, 20, 17, true, support::CURSOR_UNDERLINE},
      {100, 30, {true, 4, 7}, 1, 1, 3, 11, true, support::CURSOR_BLOCK},
      {40, 24, {true, 7, 7}, 25, 1, 24, 1, true, support::CURSOR_UNDERLINE},
  };
  for (const Case& c : kCases) {
    ScreenOutput screen(c.terminalColumns, c.terminalRows, {});
    Terminal terminal(c.terminalColumns, c.terminalRows);
    screen.setColumns(40);
    // As after printing there: in the last column the terminal waits to wrap.
    screen.putCell(c.row, c.column, cell('Z'));
    screen.placeCursor(c.row, c.column, c.look);
    terminal.feed(screen.render(0));
    EXPECT_EQ(terminal.cursorPlace(), std::make_pair(c.terminalRow, c.terminalColumn)) << c.terminalColumns;
    EXPECT_EQ(terminal.cursor().visible, c.visible);
    // The shape in the table is only a filler when the cursor is hidden, so it is not compared.
    if (c.visible) {
      EXPECT_EQ(terminal.cursor().shape, c.shape);
    }
  }
}

TEST(ScreenOutput, LinuxConsoleGetsItsOwnCursorShapes) {
  struct Case {
    CursorLook look;
    const char* sequence;
  };
  // These are compared as bytes, because the point is which kind of sequence is sent. The Linux
  // console takes its cursor size from sequences ending in "c"; the " q" ending, which sets the
  // shape on xterm-like terminals, must not appear at all.
  const Case kCases[] = {{{true, 7, 7}, "\x1b[?2c"}, {{true, 4, 7}, "\x1b[?4c"}, {{true, 0, 7}, "\x1b[?6c"}};
  for (const Case& c : kCases) {
    TerminalTraits traits;
    traits.linuxConsole = true;
    ScreenOutput screen(40, 25, traits);
    screen.placeCursor(1, 1, c.look);
    const std::string out = screen.render(0);
    EXPECT_NE(out.find(c.sequence), std::string::npos);
    EXPECT_EQ(out.find(" q"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  }
}

// --- the bell ------------------------------------------------------------------------

TEST(ScreenOutput, BellRingsAtMostOncePerHundredMilliseconds) {
  struct Step {
    int beeps;
    std::int64_t now;
    int rings;
  };
  // The 100 ms are counted from the last ring, not from the last request: the beeps at 1050 and
  // 1099 stay silent and do not push back the ring at 1100. Fifty beeps before one frame make one
  // ring, and the frame at 1300 without a beep shows that none is left waiting.
  const Step kSteps[] = {{50, 1000, 1}, {1, 1050, 0}, {3, 1099, 0}, {1, 1100, 1}, {0, 1300, 0}, {2, 1300, 1}};
  ScreenOutput screen(40, 25, {});
  screen.render(0);
  for (const Step& s : kSteps) {
    for (int i = 0; i < s.beeps; ++i) screen.ringBell();
    const std::string out = screen.render(s.now);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), s.rings) << "at " << s.now;
  }
}

// --- broken contracts ----------------------------------------------------------------------

TEST(ScreenOutput, OutOfRangeCallsAreInternalErrors) {
  ScreenOutput screen(80, 25, {});
  // On 80 columns the screen starts in 80-column mode, so 25,80 is its last valid cell. After
  // setColumns(40) the limit is 40, although the terminal is still 80 wide: the range follows the
  // mode.
  EXPECT_NO_THROW(screen.putCell(25, 80, cell('A')));
  screen.setColumns(40);
  EXPECT_THROW(screen.putCell(1, 41, cell('A')), console::InternalError);
  EXPECT_THROW(screen.putCell(26, 1, cell('A')), console::InternalError);
  EXPECT_THROW(screen.putCell(0, 1, cell('A')), console::InternalError);
  EXPECT_THROW(screen.placeCursor(1, 41, {}), console::InternalError);
  EXPECT_THROW(screen.setColumns(50), console::InternalError);
  EXPECT_THROW(screen.setBorder(16), console::InternalError);
}

// --- diffed frames -------------------------------------------------------------------------

// The game's side of the screen, replayable into a fresh output.
struct Model {
  int mode = 40;
  // A row takes 80 places in either mode, so the index is (r - 1) * 80 + c - 1, which is 82 for
  // cell 2,3. In 40-column mode the second half of each row is simply not drawn.
  std::array<Cell, 25 * 80> cells{};
  int border = 0;
  int row = 1, column = 1;
  CursorLook look;

  // The mode goes first because the columns putCell and placeCursor accept depend on it. Every
  // cell of the mode is then put, touched or not, so the result does not rest on what a new output
  // starts with.
  void drawInto(ScreenOutput& screen) const {
    screen.setColumns(mode);
    screen.setBorder(border);
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= mode; ++c) screen.putCell(r, c, cells[(r - 1) * 80 + c - 1]);
    }
    screen.placeCursor(row, column, look);
  }
};

struct Geometry {
  const char* name;
  int columns, rows, mode;
  TerminalTraits traits;
};

TerminalTraits withColours(int colours) {
  TerminalTraits t;
  t.colours = colours;
  return t;
}
TerminalTraits ambiguousWide() {
  TerminalTraits t;
  t.ambiguousWide = true;
  return t;
}
TerminalTraits noColor() {
  TerminalTraits t;
  t.noColor = true;
  return t;
}

// Each geometry takes the diff through a different mapping: one to one, doubled, centred with
// margins, and 24 rows for a screen of 25. The traits add bold for bright colours, glyphs of
// uncertain width and no colour at all.
const Geometry kGeometries[] = {
    {"40x25", 40, 25, 40, {}},
    {"80x25 doubled", 80, 25, 40, {}},
    {"100x30 doubled", 100, 30, 40, withColours(16)},
    {"60x24", 60, 24, 40, withColours(8)},
    {"80x25 title mode", 80, 25, 80, {}},
    {"40x25 ambiguous wide", 40, 25, 40, ambiguousWide()},
    {"90x25 doubled ambiguous wide", 90, 25, 40, ambiguousWide()},
    {"80x25 no colour", 80, 25, 40, noColor()},
};

// Frame after frame of random changes, each sent as a diff, must leave the
// terminal showing exactly what a full redraw of the same state shows.
TEST(ScreenOutput, DiffedFramesShowWhatAFullRedrawShows) {
  // Repeated entries are drawn more often: blanks and code 254 are twice as likely as the others,
  // which gives runs of equal cells. Codes 7, 10, 13 and 27 keep control values in play.
  const std::uint8_t kCodes[] = {0, 32, 32, 254, 254, 'A', 'B', '1', '9', 196, 197, 179, 219, 176, 1, 7, 10, 13, 27, 255};
  const std::uint8_t kAttributes[] = {7, 7, 14, 1, 0x1e, 0x84, 0x70, 0x0f};
  for (const Geometry& g : kGeometries) {
    // The fixed seed, set anew for each geometry, makes a failing frame come back on the next run
    // and keeps one geometry's frames independent of those before it.
    std::mt19937 random(2024);
    // Gives 0 to n - 1, so n must be above zero; callers add 1 where rows and columns are meant.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ScreenOutput screen(g.columns, g.rows, g.traits);
    Terminal terminal(g.columns, g.rows);
    Model model;
    model.mode = g.mode;
    model.drawInto(screen);
    terminal.feed(screen.render(0));
    for (int frame = 1; frame <= 60; ++frame) {
      // Most frames change a handful of places; every tenth changes 200, which tests diffs that
      // touch much of the screen.
      const int changes = frame % 10 == 0 ? 200 : 1 + pick(6);
      for (int i = 0; i < changes; ++i) {
        const int r = 1 + pick(25), c = 1 + pick(g.mode);
        // Runs along a row as often as scattered cells.
        const int run = pick(2) == 0 ? 1 : 1 + pick(6);
        const Cell value = cell(kCodes[pick(std::size(kCodes))], kAttributes[pick(std::size(kAttributes))]);
        // The run is cut at the last column of the mode: from column 38 a run of 6 writes only 38,
        // 39 and 40. Model and screen must receive the same cells, or the reference would show
        // another state.
        for (int k = 0; k < run && c + k <= g.mode; ++k) {
          model.cells[(r - 1) * 80 + c + k - 1] = value;
          screen.putCell(r, c + k, value);
        }
      }
      if (frame % 7 == 0) screen.setBorder(model.border = pick(16));
      model.row = 1 + pick(25);
      model.column = 1 + pick(g.mode);
      model.look = CursorLook{pick(3) != 0, pick(2) == 0 ? 7 : 4, 7};
      screen.placeCursor(model.row, model.column, model.look);
      // Halfway through, a forced full redraw goes over a terminal that still shows the earlier
      // frames, and the later diffs have to build on it.
      if (frame == 30) screen.invalidate();
      terminal.feed(screen.render(frame * 10));

      // The reference is built from nothing in every frame. Only the tested terminal carries its
      // history along, so anything a diff left behind shows as a difference.
      ScreenOutput fresh(g.columns, g.rows, g.traits);
      Terminal reference(g.columns, g.rows);
      model.drawInto(fresh);
      reference.feed(fresh.render(0));
      expectSameScreen(terminal, reference, g.columns, g.rows, std::string(g.name) + " frame " + std::to_string(frame));
      // Once one frame differs, the later ones would mostly repeat the same difference, so the
      // whole test ends here.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ScreenOutput, AmbiguousWideGlyphsAreNeverFollowedByAnAssumedAdvance) {
  for (int columns : {40, 80}) {
    ScreenOutput screen(columns, 25, ambiguousWide());
    Terminal narrow(columns, 25);
    screen.setColumns(40);
    // Codes 254, 196, 176 and 1 are the glyphs some terminals draw two columns wide; the letters
    // between them are plain ASCII of certain width.
    const std::uint8_t kRow[] = {254, 'A', 196, 196, 'B', 176, 1, 'C'};
    for (std::size_t i = 0; i < std::size(kRow); ++i) screen.putCell(3, 5 + static_cast<int>(i), cell(kRow[i]));
    narrow.feed(screen.render(0));
    if (columns == 80) {
      // Such a glyph stands alone in its doubled cell, to be drawn over both
      // halves; a terminal that draws it narrow shows a blank right half.
      std::string shown;
      // Game columns 5 to 12 are doubled, so they cover terminal columns 2 * 5 - 1 = 9 to 2 * 12 =
      // 24.
      for (int column = 9; column <= 24; ++column) shown += narrow.glyph(3, column);
      EXPECT_EQ(shown, "■ A ─ ─ B ░ ☺ C ");
    }
    // Shifting the row by one changes every cell but the third, where one 196 follows another. The
    // diff therefore has to cross an unchanged cell between glyphs whose width it cannot know.
    for (std::size_t i = 0; i < std::size(kRow); ++i) screen.putCell(3, 5 + static_cast<int>(i), cell(kRow[(i + 1) % 8]));
    const std::string out = screen.render(10);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      // The last byte of a multi-byte glyph: what follows must place the cursor.
      const bool glyphEnds = byte >= 0x80 && (i + 1 == out.size() || (static_cast<unsigned char>(out[i + 1]) & 0xc0) != 0x80);
      // A glyph at the very end of the output has nothing after it that could be misplaced.
      // Continuation bytes are those of the form 10xxxxxx, so in the three bytes of "■" only the
      // last one counts as the end.
      if (glyphEnds && i + 1 < out.size()) {
        EXPECT_EQ(out[i + 1], '\x1b') << "after byte " << i << " at " << columns;
      }
    }
  }
}

TEST(ScreenOutput, UnchangedStateSendsNothing) {
  ScreenOutput screen(80, 25, {});
  screen.setColumns(40);
  screen.putCell(3, 5, cell(254, 14));
  screen.placeCursor(13, 1, {});
  EXPECT_NE(screen.render(0), "");
  EXPECT_EQ(screen.render(10), "");
  // The same values again are no change either.
  screen.putCell(3, 5, cell(254, 14));
  screen.placeCursor(13, 1, {});
  screen.setBorder(0);
  // Setting the mode already in use must neither clear the cells nor cause a redraw, and border 0
  // is the colour the screen had from the start.
  screen.setColumns(40);
  EXPECT_EQ(screen.render(20), "");
}

// One square of a krawl's run: the vacated square, the player's new score
// and the letter on the new square, then the cursor after the letter.
struct KrawlBoard {
  // The board only borrows the screen, which must outlive it.
  ScreenOutput& screen;
  int row = 7, column = 10;
  int score = 0;

  void setUp() {
    screen.setColumns(40);
    // The squares fill rows 3 to 12 and columns 5 to 19. From the start at 7,10 the four steps
    // taken below stay inside in every direction used: the farthest reach row 3, row 11, column 6
    // and column 14.
    for (int r = 3; r <= 12; ++r) {
      for (int c = 5; c <= 19; ++c) screen.putCell(r, c, cell(254, 14));
    }
    const std::uint8_t kScore[] = {' ', '0', ' '};
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < 3; ++i) screen.putCell(15 + p, 5 + i, cell(kScore[i]));
    }
    screen.putCell(row, column, cell('A', 1));
  }
  // The old square is cleared before row and column move on, and the score is raised before it is
  // shown. Players count from 1, so player 2 has row 16. The blanks around the number are sent to
  // putCell every time, though they are usually unchanged.
  void step(int rowStep, int columnStep, int player) {
    screen.putCell(row, column, cell(0));
    row += rowStep;
    column += columnStep;
    const std::string digits = " " + std::to_string(++score) + " ";
    for (std::size_t i = 0; i < digits.size(); ++i) {
      screen.putCell(14 + player, 5 + static_cast<int>(i), cell(static_cast<std::uint8_t>(digits[i])));
    }
    screen.putCell(row, column, cell('A', 1));
    screen.placeCursor(row + 1, 1, {});
  }
};

TEST(ScreenOutput, OneKrawlStepCostsAFewDozenBytes) {
  struct Case {
    int columns, rows;
    int startScore, rowStep, columnStep;
  };
  // The starting scores put a new digit into the measured steps: from 8 the second step shows 10,
  // and from 98 the second shows 100. setUp draws 0 whatever the start, so the first step replaces
  // that as well.
  const Case kCases[] = {
      {40, 25, 0, 0, 1},  {40, 25, 8, 1, 1},   {80, 25, 0, 0, 1},   {80, 25, 98, 1, -1},
      {100, 30, 8, -1, 0}, {100, 30, 98, 0, -1}, {132, 43, 0, 1, 1},
  };
  for (const Case& c : kCases) {
    ScreenOutput screen(c.columns, c.rows, {});
    Terminal terminal(c.columns, c.rows);
    KrawlBoard board{screen};
    board.score = c.startScore;
    board.setUp();
    terminal.feed(screen.render(0));
    for (int square = 0; square < 4; ++square) {
      board.step(c.rowStep, c.columnStep, 2);
      const std::string out = screen.render(10 + square);
      EXPECT_LE(out.size(), 64u) << c.columns << "x" << c.rows << " square " << square;
      terminal.feed(out);
    }
    const int doubled = c.columns >= 80 ? 2 : 1;
    // The expected place is worked out here independently of the output: 132 x 43 gives (132 - 80)
    // / 2 = 26 columns on the left and (43 - 25) / 2 = 9 rows on top.
    const int left = (c.columns - 40 * doubled) / 2, top = (c.rows - 25) / 2;
    EXPECT_EQ(describe(terminal, top + board.row, left + (board.column - 1) * doubled + 1), "A fg4 bg0");
    std::string score;
    // Digits are doubled with a blank, so 102 reads "1 0 2 ". The first digit is in game column 6,
    // after the leading blank, which is offset left + 5 * doubled in the row's text.
    for (char digit : std::to_string(board.score)) score += std::string(1, digit) + (doubled == 2 ? " " : "");
    EXPECT_EQ(terminal.rowText(top + 16).substr(static_cast<std::size_t>(left + 5 * doubled), score.size()), score);
  }
}

TEST(ScreenOutput, ResizeRedrawsEverythingAtOnce) {
  ScreenOutput screen(80, 25, {});
  screen.setColumns(40);
  screen.putCell(1, 1, cell('Q'));
  screen.render(0);
  // An empty frame first proves that nothing was pending, so what the next one sends is owed to
  // resize alone. The new, empty terminal shows the "Q" only if the frame is a full redraw and not
  // a diff.
  EXPECT_EQ(screen.render(1), "");
  screen.resize(100, 30);
  Terminal terminal(100, 30);  // a terminal that lost its contents
  terminal.feed(screen.render(2));
  EXPECT_EQ(terminal.glyph(3, 11), "Q");
  screen.invalidate();
  Terminal another(100, 30);
  another.feed(screen.render(3));
  EXPECT_EQ(another.glyph(3, 11), "Q");
}

}  // namespace

namespace {

// What is kept and sent follows what is drawn (25 rows of 40 or 80 cells),
// not the terminal's size: the margins are cleared, not stored.
TEST(ScreenOutput, AHugeTerminalCostsNoMoreThanTheScreen) {
  // The product 65535 * 65535 = 4294836225 does not fit a signed 32-bit int. The last two sizes
  // stretch one direction only, so that wide and tall margins are each tried alone.
  const std::pair<int, int> kSizes[] = {{65535, 65535}, {20000, 20000}, {65535, 25}, {80, 65535}};
  for (const auto& [columns, rows] : kSizes) {
    ScreenOutput screen(80, 25, {});
    screen.putCell(1, 1, cell('A'));
    ASSERT_FALSE(screen.render(0).empty());
    screen.resize(columns, rows);
    screen.putCell(2, 2, cell('B'));
    const std::string full = screen.render(10);
    // 8000 bytes are 4 for each of the 25 * 80 = 2000 cells. Margins filled with spaces would go
    // far beyond that, whereas erasing the display takes one short sequence.
    EXPECT_LT(full.size(), 8000u) << columns << " x " << rows;
    EXPECT_NE(full.find("\x1b[2J"), std::string::npos) << "margins cleared at " << columns << " x " << rows;
    screen.putCell(3, 3, cell('C'));
    // One changed cell must stay cheap even when the margin makes its coordinates five digits
    // long.
    EXPECT_LT(screen.render(20).size(), 40u) << columns << " x " << rows;
  }
}

}  // namespace

namespace {

// An xterm's alternate character set as its terminfo entry gives it (no
// solid block), for a locale that is not UTF-8.
TerminalTraits narrowTraits() {
  TerminalTraits traits;
  traits.utf8 = false;
  // These sequences select the line-drawing set and return to ASCII. Between them a letter is
  // shown as a line piece, so text sent before leaving would come out as lines.
  traits.narrow.enter = "\x1b(0";
  traits.narrow.leave = "\x1b(B";
  // Each character stands for itself in this table. '0', the key of the solid block, is left out,
  // which is why code 219 is expected as "#" below.
  for (char c : std::string("`afgjklmnopqrstuvwxyz{|}~")) traits.narrow.acs[static_cast<unsigned char>(c)] = c;
  return traits;
}

TEST(ScreenOutput, WithoutUtf8LinesComeFromTheAlternateSetAndTheRestIsAscii) {
  struct Case {
    std::uint8_t code;
    const char* shown;  // as the terminal shows it
  };
  // The alternate set has only single lines and one shade, so 205 and 186 fall back to their
  // single forms, 188 to a plain corner and 176 to "▒". What has no counterpart there becomes "#"
  // for blocks and "?" for the rest.
  const Case kCases[] = {{196, "─"}, {205, "─"}, {179, "│"}, {186, "│"}, {218, "┌"}, {188, "┘"}, {197, "┼"},
                         {176, "▒"}, {219, "#"}, {254, "#"}, {'A', "A"}, {130, "?"}, {1, "?"}, {32, " "}};
  ScreenOutput screen(40, 25, narrowTraits());
  Terminal terminal(40, 25);
  int column = 1;
  for (const Case& c : kCases) screen.putCell(1, column++, cell(c.code));
  screen.putCell(2, 1, cell('Z'));
  const std::string bytes = screen.render(0);
  // This is checked before the bytes are fed, and read as unsigned, since with a signed char a
  // byte from 0x80 up would be negative and pass.
  for (unsigned char byte : bytes) ASSERT_LT(byte, 0x80) << "a byte an 8-bit terminal may act on";
  terminal.feed(bytes);
  column = 1;
  for (const Case& c : kCases) EXPECT_EQ(terminal.glyph(1, column++), c.shown) << "code " << int(c.code);
  // Plain text after the lines is in the ordinary set again.
  EXPECT_EQ(terminal.glyph(2, 1), "Z");
}

TEST(ScreenOutput, WithoutUtf8OrAnAlternateSetEverythingIsAscii) {
  TerminalTraits traits;
  traits.utf8 = false;
  ScreenOutput screen(40, 25, traits);
  Terminal terminal(40, 25);
  const std::uint8_t codes[] = {196, 179, 218, 254, 219, 176};
  // With no alternate set given, lines become "-" and "|", a corner "+", and the shade ":" where
  // the alternate set had its own glyph.
  const char* shown[] = {"-", "|", "+", "#", "#", ":"};
  for (int i = 0; i < 6; ++i) screen.putCell(1, i + 1, cell(codes[i]));
  const std::string bytes = screen.render(0);
  for (unsigned char byte : bytes) ASSERT_LT(byte, 0x80);
  terminal.feed(bytes);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(terminal.glyph(1, i + 1), shown[i]) << "code " << int(codes[i]);
}

}  // namespace
