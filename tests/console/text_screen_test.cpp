/*
 * Drives a TextScreen against a fake host and compares the screen's own cells, cursor and
 * attribute with the values expected and with what the host was sent. The fixture gives a test a
 * fresh 40-column screen, while the mode tests build their own with 80 columns. Its helpers fill
 * rows with known characters and bring the cursor to a known place, so written cells stand out
 * from untouched ones. Refused calls are checked by the FatalError they throw.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "console/program_end.h"
#include "support/fake_host.h"

namespace {

using console::Cell;
using console::TextScreen;

// Records what the screen sends, so tests can check that the display is
// kept in step with the screen's own cells.
class RecordingHost : public fakes::FakeHost {
 public:
  using FakeHost::FakeHost;
  void putCell(int row, int column, Cell cell) override {
    // A failed ASSERT_TRUE returns at once, so a bad cell is not written past the array. The limit
    // is the current width: column 41 fails with 40 columns although the array has room for it.
    ASSERT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= width) << row << "," << column;
    shown[row - 1][column - 1] = cell;
  }
  void setColumns(int c) override {
    FakeHost::setColumns(c);
    width = c;
  }
  int width = startColumns();
  std::array<std::array<Cell, 80>, 25> shown{};
};

// Matches both the message and the place, so a refusal raised under another method's name fails
// too. ADD_FAILURE is non-fatal, so a call that returns normally is recorded and the test goes on.
void expectIllegal(const std::function<void()>& call, const std::string& place) {
  try {
    call();
    ADD_FAILURE() << "no fatal error from " << place;
  } catch (const console::FatalError& error) {
    EXPECT_EQ(error.message, "Illegal function call");
    EXPECT_EQ(error.place, place);
  }
}

class TextScreenTest : public ::testing::Test {
 protected:
  // Puts the cursor at row, column; column width + 1 is reached the only
  // way it can be, by printing into the last column.
  void placeAt(int row, int column) {
    if (column == screen.width() + 1) {
      // The '#' overwrites the row's last cell, so a test that compares rows takes its copy after
      // placeAt, not before.
      screen.moveCursor(row, screen.width());
      screen.putChar('#');
    } else {
      screen.moveCursor(row, column);
    }
  }
  // Each cell gets its own moveCursor, so the wrap left pending by the last column is not carried
  // out here. That makes it possible to fill row 25 without scrolling; afterwards the cursor
  // stands at width + 1 of the filled row.
  void fillRow(int row, char code) {
    for (int column = 1; column <= screen.width(); ++column) {
      screen.moveCursor(row, column);
      screen.putChar(code);
    }
  }
  void expectCursor(int row, int column) {
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column);
  }
  void expectDisplayInStep() {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= screen.width(); ++column) {
        ASSERT_EQ(host.shown[row - 1][column - 1], screen.cellAt(row, column)) << row << "," << column;
      }
    }
    EXPECT_EQ(host.cursorRow, screen.cursorRow());
    // The screen counts one column past the edge after a full row, but the display has no such
    // cell: with width 40, screen column 41 must be shown at 40.
    EXPECT_EQ(host.cursorColumn, std::min(screen.cursorColumn(), screen.width()));
  }

  RecordingHost host{40};
  TextScreen screen{host};
};

TEST_F(TextScreenTest, EveryCodeButTheTenControlsIsStoredAsItIs) {
  const std::string controls = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31};
  for (int code = 0; code <= 255; ++code) {
    if (controls.find(static_cast<char>(code)) != std::string::npos) continue;
    screen.moveCursor(3, 7);
    screen.putChar(code);
    EXPECT_EQ(screen.cellAt(3, 7).code, code);
    EXPECT_EQ(screen.cellCodeAt(3, 7), code == 0 ? 32 : code);
    expectCursor(3, 8);
  }
}

struct ControlCase {
  int code;
  int row, column;          // cursor before
  int wantRow, wantColumn;  // cursor after
};

// Codes 28 and 29 step across row ends, as in 5,40 to 6,1 and 5,1 to 4,40, but stop at 24,40 and
// 1,1. Codes 10 and 13 start from rows 5 and 23, because a line end on row 24 scrolls and would
// change the cells. From 5,41 code 13 goes to 6,1: the pending wrap and the line end count as one.
constexpr ControlCase kControlCases[] = {
    {7, 5, 10, 5, 10},
    {10, 5, 10, 6, 1},   {13, 5, 10, 6, 1},   {13, 5, 41, 6, 1},   {10, 23, 1, 24, 1},
    {11, 17, 30, 1, 1},  {11, 25, 41, 1, 1},
    {28, 5, 10, 5, 11},  {28, 5, 40, 6, 1},   {28, 23, 40, 24, 1}, {28, 24, 40, 24, 40},
    {28, 25, 40, 25, 40}, {28, 25, 10, 25, 11},
    {29, 5, 10, 5, 9},   {29, 5, 1, 4, 40},   {29, 24, 1, 23, 40}, {29, 1, 1, 1, 1},
    {29, 25, 1, 25, 1},  {29, 25, 10, 25, 9}, {29, 5, 41, 5, 40},
    {30, 5, 10, 4, 10},  {30, 24, 3, 23, 3},  {30, 1, 10, 1, 10},  {30, 25, 10, 25, 10},
    {31, 5, 10, 6, 10},  {31, 23, 1, 24, 1},  {31, 24, 10, 24, 10}, {31, 25, 10, 25, 10},
};

TEST_F(TextScreenTest, ControlCodesMoveTheCursorAndWriteNoCell) {
  for (const auto& c : kControlCases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.row << "," << c.column);
    // Rows 1 to 25 get the letters B to Z, so no two rows are alike and a scroll by one row would
    // show in the dump.
    for (int row = 1; row <= 25; ++row) fillRow(row, static_cast<char>('A' + row));
    placeAt(c.row, c.column);
    const std::string before = screen.dump();
    const int bells = host.bells;
    screen.putChar(c.code);
    expectCursor(c.wantRow, c.wantColumn);
    EXPECT_EQ(screen.dump(), before);
    EXPECT_EQ(host.bells, bells + (c.code == 7 ? 1 : 0));
  }
}

TEST_F(TextScreenTest, TabPutsOutSpacesToTheNextStop) {
  struct Case {
    int column;
    int wantRow, wantColumn;
  };
  // The stops lie 8 columns apart. From 30 the tab writes columns 30 to 32 and ends at 33; from 41
  // it first wraps and then fills columns 1 to 8 of row 6.
  constexpr Case kCases[] = {{1, 5, 9}, {8, 5, 9}, {9, 5, 17}, {30, 5, 33}, {33, 5, 41}, {40, 5, 41}, {41, 6, 9}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "from column " << c.column);
    fillRow(5, 'x');
    fillRow(6, 'x');
    placeAt(5, c.column);
    const int firstRow = screen.cursorColumn() == 41 ? 6 : 5;
    const int firstColumn = screen.cursorColumn() == 41 ? 1 : c.column;
    screen.setColours(14);
    screen.putChar(9);
    screen.setColours(7);
    expectCursor(c.wantRow, c.wantColumn);
    for (int column = firstColumn; column < (c.wantColumn == 41 ? 41 : c.wantColumn); ++column) {
      EXPECT_EQ(screen.cellAt(firstRow, column), (Cell{32, 14})) << column;
    }
  }
}

TEST_F(TextScreenTest, FormFeedClearsLikeClearScreen) {
  fillRow(25, 'z');
  screen.setColours(14, 1);
  // Starting with a wrap pending shows that the form feed drops it and goes to 1,1. The expected
  // 0x1E is background 1 times 16 plus foreground 14.
  placeAt(12, 41);
  screen.putChar(12);
  expectCursor(1, 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 40; ++column) ASSERT_EQ(screen.cellAt(row, column), (Cell{32, 0x1E}));
  }
}

TEST_F(TextScreenTest, PhantomColumnDefersTheWrapUntilTheNextCharacter) {
  const std::string forty(40, 'F');
  screen.moveCursor(3, 1);
  screen.printText(forty);
  expectCursor(3, 41);
  EXPECT_EQ(host.cursorColumn, 40);  // shown in the last column
  // The 40 characters left the cursor at 3,41 with the wrap pending. Had the wrap already
  // happened, this line end would go from row 4 to row 5.
  screen.printLine();
  expectCursor(4, 1);  // one row on, no empty row between

  screen.moveCursor(6, 1);
  screen.printLine(forty);
  expectCursor(7, 1);
  EXPECT_EQ(screen.rowText(6), forty);

  fillRow(8, '.');
  screen.moveCursor(8, 1);
  screen.printLine(std::string(39, 'G'));
  expectCursor(9, 1);
  EXPECT_EQ(screen.rowText(8), std::string(39, 'G') + ".");

  placeAt(10, 41);
  screen.putChar('H');
  EXPECT_EQ(screen.cellAt(11, 1).code, 'H');
  expectCursor(11, 2);
}

TEST_F(TextScreenTest, FitRuleStartsATextThatDoesNotFitOnTheNextRow) {
  struct Case {
    int column;
    int length;
    int wantRow, wantColumn;  // where the first character lands
  };
  // From column 29 there are 12 cells left: length 12 stays and length 13 moves down. A text
  // longer than a row still moves down from column 2, but from column 1 it stays where it is and
  // wraps.
  constexpr Case kCases[] = {
      {29, 21, 11, 1}, {29, 12, 10, 29}, {29, 13, 11, 1}, {1, 40, 10, 1},
      {1, 45, 10, 1},  {2, 45, 11, 1},   {41, 1, 11, 1},  {40, 1, 10, 40},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " from column " << c.column);
    fillRow(10, '.');
    fillRow(11, '.');
    fillRow(12, '.');
    placeAt(10, c.column);
    const std::string before = screen.rowText(10);
    screen.printText(std::string(static_cast<std::size_t>(c.length), 'T'));
    EXPECT_EQ(screen.cellAt(c.wantRow, c.wantColumn).code, 'T');
    if (c.wantRow == 11) {
      EXPECT_EQ(screen.rowText(10), before);  // the row left behind is untouched
    }
    // For length 45 from column 1, end is 45, which gives row 10 + 44 / 40 = 11 and column 44 % 40
    // + 2 = 6. Subtracting 1 first keeps an exactly full row on its own row: end 40 gives column
    // 41, not the next row.
    const int end = c.wantColumn - 1 + c.length;  // cells from the start of the landing row
    expectCursor(c.wantRow + (end - 1) / 40, (end - 1) % 40 + 2);
  }
}

TEST_F(TextScreenTest, EmptyTextNeverCausesALineEnd) {
  for (int column : {1, 20, 41}) {
    placeAt(7, column);
    screen.printText("");
    expectCursor(7, column);
  }
}

TEST_F(TextScreenTest, LineEndOnTheLastScrollingRowScrollsRowsOneTo24) {
  for (int startRow : {24, 25}) {
    SCOPED_TRACE(startRow);
    for (int row = 1; row <= 25; ++row) fillRow(row, static_cast<char>('A' + row - 1));
    // The colours in force at the scroll fill the new row 24, while row 25 keeps the attribute 7
    // it was filled with. They are set back afterwards so that the next round fills its rows with
    // 7 again.
    screen.setColours(14, 1);
    screen.moveCursor(startRow, 1);
    screen.newLine();
    screen.setColours(7, 0);
    expectCursor(24, 1);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.rowText(row), std::string(40, static_cast<char>('A' + row)));
    for (int column = 1; column <= 40; ++column) ASSERT_EQ(screen.cellAt(24, column), (Cell{32, 0x1E}));
    EXPECT_EQ(screen.rowText(25), std::string(40, 'Y'));
    EXPECT_EQ(screen.cellAt(25, 1).attribute, 7);
    expectDisplayInStep();
  }
}

TEST_F(TextScreenTest, NumbersPrintWithASignPlaceAndATrailingSpace) {
  struct Case {
    long value;
    const char* text;
  };
  constexpr Case kCases[] = {{0, " 0 "}, {4, " 4 "}, {146, " 146 "}, {-5, "-5 "}, {1234567, " 1234567 "}};
  for (const auto& c : kCases) {
    screen.clearScreen();
    screen.printNumber(c.value);
    EXPECT_EQ(screen.rowText(1).substr(0, std::string(c.text).size() + 1), std::string(c.text) + " ");
    expectCursor(1, static_cast<int>(std::string(c.text).size()) + 1);
  }
  screen.moveCursor(4, 26);
  screen.printNumber(1);
  expectCursor(4, 29);
  screen.moveCursor(4, 39);
  screen.printNumber(2);
  EXPECT_EQ(screen.rowText(5).substr(0, 3), " 2 ");
  screen.moveCursor(6, 1);
  screen.printNumberLine(3);
  expectCursor(7, 1);
}

TEST_F(TextScreenTest, PrintZonesStartAtColumns1_15And29) {
  struct Case {
    int column;
    int wantRow, wantColumn;
  };
  // The number 0 takes three cells from `column`.
  constexpr Case kCases[] = {{1, 8, 15}, {5, 8, 15}, {9, 8, 15}, {12, 9, 1}, {20, 9, 1}, {29, 9, 1}, {38, 9, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "from column " << c.column);
    fillRow(8, 'x');
    screen.moveCursor(8, c.column);
    screen.printNumberToZone(0);
    expectCursor(c.wantRow, c.wantColumn);
    const std::string row = screen.rowText(8);
    EXPECT_EQ(row.substr(static_cast<std::size_t>(c.column - 1), 3), " 0 ");
    const std::size_t after = static_cast<std::size_t>(c.column + 2);
    // From column 5 the number ends before index 7, and 14 - 7 = 7 spaces reach column 14. From
    // column 12 the number itself ends at column 14, and the cursor goes to the next row with
    // nothing blanked. From column 38, after is 40, the row's length, where substr returns an
    // empty text.
    const std::size_t spaces = c.wantRow == 8 ? 14 - after : 0;
    EXPECT_EQ(row.substr(after, spaces), std::string(spaces, ' '));
    EXPECT_EQ(row.substr(after + spaces), std::string(40 - after - spaces, 'x'));
  }
}

TEST_F(TextScreenTest, ReadBackTurnsCodeZeroIntoASpace) {
  screen.moveCursor(4, 4);
  screen.putChar(0);
  screen.putChar(254);
  EXPECT_EQ(screen.cellAt(4, 4).code, 0);
  EXPECT_EQ(screen.cellCodeAt(4, 4), 32);
  EXPECT_EQ(screen.cellCodeAt(4, 5), 254);
  EXPECT_EQ(screen.rowText(4)[3], ' ');
  EXPECT_EQ(screen.cellCodeAt(25, 40), 32);
  expectCursor(4, 6);  // reading moved nothing
}

TEST_F(TextScreenTest, OutOfRangeArgumentsAreFatal) {
  struct Case {
    int row, column;
  };
  constexpr Case kOutside[] = {{0, 1}, {26, 1}, {1, 0}, {1, 41}, {26, 41}};
  for (const auto& c : kOutside) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    expectIllegal([&] { (void)screen.cellCodeAt(c.row, c.column); }, "cellCodeAt");
    expectIllegal([&] { screen.moveCursor(c.row, c.column); }, "moveCursor");
  }
  expectIllegal([&] { screen.moveCursor(std::nullopt, 41); }, "moveCursor");
  expectIllegal([&] { screen.moveCursor(26, std::nullopt); }, "moveCursor");
  expectCursor(1, 1);  // a refused move moved nothing

  // Sets a known attribute 7, so that a refused call that changed a colour before throwing would
  // show in the check after the five calls.
  screen.setColours(7, 0, 0);
  expectIllegal([&] { screen.setColours(std::nullopt); }, "setColours");
  expectIllegal([&] { screen.setColours(32); }, "setColours");
  expectIllegal([&] { screen.setColours(-1); }, "setColours");
  expectIllegal([&] { screen.setColours(14, 16); }, "setColours");
  expectIllegal([&] { screen.setColours(14, 0, 16); }, "setColours");
  EXPECT_EQ(screen.attribute(), 7);  // a refused call changes no colour

  expectIllegal([&] { screen.putChar(256); }, "putChar");
  expectIllegal([&] { screen.showCursorShape(0, 8); }, "showCursorShape");

  screen.moveCursor(25, 1);
  screen.moveCursor(std::nullopt, 40);
  expectCursor(25, 40);
}

TEST_F(TextScreenTest, ColoursGiveTheAttributeAndLeaveCellsAlone) {
  struct Case {
    int foreground, background, attribute;
  };
  // Foreground 20 is 16 + 4: the 16 becomes the top bit, so with background 1 the attribute is
  // 0x80 + 0x10 + 0x04 = 0x94. Background 9 keeps its low three bits, 1, and gives 0x1F with
  // foreground 15.
  constexpr Case kCases[] = {{14, 0, 14}, {1, 0, 1}, {7, 0, 7}, {15, 9, 0x1F}, {20, 1, 0x94}, {31, 7, 0xFF}};
  for (const auto& c : kCases) {
    screen.setColours(c.foreground, c.background);
    EXPECT_EQ(screen.attribute(), c.attribute) << c.foreground << "/" << c.background;
  }

  screen.setColours(14, 0, 0);
  screen.setColours(7, 0);
  screen.printText("AB");
  screen.setColours(14);
  EXPECT_EQ(screen.attribute(), 14);
  EXPECT_EQ(screen.border(), 0);
  EXPECT_EQ(screen.cellAt(1, 1).attribute, 7);
  screen.setColours(std::nullopt, std::nullopt, 5);
  EXPECT_EQ(host.borderColour, 5);
  EXPECT_EQ(screen.attribute(), 14);
}

TEST_F(TextScreenTest, CursorShowsAsChosenOrAsTheLineInputsShape) {
  using console::CursorLook;
  EXPECT_FALSE(host.cursor.visible);
  screen.setCursorVisible(true);
  EXPECT_EQ(host.cursor, (CursorLook{true, 7, 7}));
  screen.setCursorVisible(false);
  EXPECT_FALSE(host.cursor.visible);
  // The shape shown here is temporary: restoreCursor goes back to the last setCursorVisible
  // choice, hidden the first time and the 7 to 7 line the second.
  screen.showCursorShape(4, 7);
  EXPECT_EQ(host.cursor, (CursorLook{true, 4, 7}));
  screen.printText("ABC");  // the shape follows the cursor
  EXPECT_EQ(host.cursor, (CursorLook{true, 4, 7}));
  EXPECT_EQ(host.cursorColumn, 4);
  screen.restoreCursor();
  EXPECT_FALSE(host.cursor.visible);
  screen.setCursorVisible(true);
  screen.showCursorShape(0, 7);
  screen.restoreCursor();
  EXPECT_EQ(host.cursor, (CursorLook{true, 7, 7}));
}

TEST(TextScreenModes, ModeSwitchFromEightyColumnsBlanksWhiteOnBlack) {
  RecordingHost host{80};
  TextScreen screen{host};
  EXPECT_EQ(screen.width(), 80);
  screen.moveCursor(3, 80);
  screen.putChar('Q');
  EXPECT_EQ(screen.cursorColumn(), 81);
  EXPECT_EQ(screen.cellCodeAt(3, 80), 'Q');
  expectIllegal([&] { (void)screen.cellCodeAt(1, 81); }, "cellCodeAt");

  screen.setColours(14, 1);
  screen.setTextMode40();
  EXPECT_EQ(host.columns, 40);
  EXPECT_EQ(screen.width(), 40);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.attribute(), 0x1E);  // the colours stay in force
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 40; ++column) {
      ASSERT_EQ(host.shown[row - 1][column - 1], (Cell{32, static_cast<std::uint8_t>(row == 25 ? 0x1E : 7)}));
      ASSERT_EQ(screen.cellAt(row, column), host.shown[row - 1][column - 1]);
    }
  }
  expectIllegal([&] { screen.moveCursor(1, 41); }, "moveCursor");

  screen.printText("KEEP");
  // The 0 is a marker: a switch passed on to the host would set it to 40 again. It stays 0 with
  // the text and cursor kept, because a screen that already has 40 columns ignores the call.
  host.columns = 0;
  screen.setTextMode40();
  EXPECT_EQ(host.columns, 0);
  EXPECT_EQ(screen.rowText(1).substr(0, 4), "KEEP");
  EXPECT_EQ(screen.cursorColumn(), 5);
}

TEST(TextScreenModes, EightyColumnsScaleTheRowRules) {
  RecordingHost host{80};
  TextScreen screen{host};
  screen.moveCursor(2, 70);
  screen.printText(std::string(12, 'W'));  // 11 cells left
  EXPECT_EQ(screen.cellCodeAt(3, 1), 'W');
  screen.moveCursor(5, 80);
  screen.putChar(28);
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.putChar(29);
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 80);
  // The number fills 40 to 42 and leaves the cursor at 43, itself a zone start (1 + 3 * 14). The
  // move still goes one whole zone on, to 57.
  screen.moveCursor(7, 40);
  screen.printNumberToZone(0);  // zones go on past column 40
  EXPECT_EQ(screen.cursorColumn(), 57);
}

TEST_F(TextScreenTest, DisplayFollowsEveryChange) {
  screen.printText("TITLE");
  for (int i = 0; i < 60; ++i) {
    screen.setColours(i % 16, (i / 3) % 8);
    screen.printNumberToZone(i);
    if (i % 7 == 0) screen.printLine(std::string(static_cast<std::size_t>(i % 45), static_cast<char>('a' + i % 26)));
    if (i % 11 == 0) screen.putChar(9);
    if (i == 30) screen.clearScreen();
  }
  // ZZ exactly fills columns 39 and 40 of row 25, so the line end then starts from the pending
  // wrap and scrolls rows 1 to 24 before the final comparison.
  screen.moveCursor(25, 39);
  screen.printText("ZZ");
  screen.newLine();
  expectDisplayInStep();
}

}  // namespace
