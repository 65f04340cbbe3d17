/*
 * Checks the field and the compass cell by cell, along with the cursor and colours they leave
 * behind. drawField clears the screen and leaves yellow in force; drawCompass then writes its own
 * cells in the colours it finds. The compass therefore has to be drawn after the field, which
 * would wipe it out.
 */
#include "game_fixture.h"

namespace gametest {
namespace {

using FieldTest = GameFixture;

TEST_F(FieldTest, FieldIsOreInsideAndBlankAllAround) {
  game::drawField(screen);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 40; ++c) {
      const bool inField = r >= 3 && r <= 12 && c >= 5 && c <= 19;
      ASSERT_EQ(screen.cellCodeAt(r, c), inField ? 254 : 32) << "row " << r << " column " << c;
      if (inField) {
        ASSERT_EQ(screen.cellAt(r, c).attribute, 14);
      }
    }
  }
  EXPECT_EQ(screen.cursorRow(), 13);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.attribute(), 14);
}

TEST_F(FieldTest, DrawingTwiceClearsWhatWasThere) {
  game::drawField(screen);
  // One stray text lies inside the field and one below it, so the second drawing must both put the
  // ore back and blank the rest.
  screen.moveCursor(4, 6);
  screen.printText("X");
  screen.moveCursor(20, 1);
  screen.printText("LEFTOVER");
  game::drawField(screen);
  EXPECT_EQ(screen.cellCodeAt(4, 6), 254);
  EXPECT_EQ(row(20), "");
}

// The rose as a picture: rows 5 to 11, columns 27 to 33; '.' is a cell the
// rose does not write.
TEST_F(FieldTest, CompassCellsBesideTheField) {
  // These are the horizontal line, the vertical line and the crossing of code page 437.
  const char H = static_cast<char>(196), V = static_cast<char>(179), X = static_cast<char>(197);
  const std::string expected[] = {
      std::string("...N..."),
      std::string("NW ") + V + " NE",
      std::string("..\\") + V + "/..",
      std::string("W") + H + H + X + H + H + "E",
      std::string("../") + V + "\\..",
      std::string("SW ") + V + " SE",
      std::string("...S..."),
  };
  game::drawField(screen);
  game::drawCompass(screen);
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      const char want = expected[i][static_cast<std::size_t>(j)];
      const console::Cell cell = screen.cellAt(5 + i, 27 + j);
      // The cast matters where char is signed: code 196 would otherwise compare as -60.
      EXPECT_EQ(cell.code, want == '.' ? 32 : static_cast<unsigned char>(want)) << "row " << 5 + i << " column " << 27 + j;
      // The blanks inside a row such as "NW | NE" are written by the rose and so are yellow,
      // unlike the cells marked '.'.
      EXPECT_EQ(cell.attribute, want == '.' ? 7 : 14) << "unwritten cells keep the blank of the clearing";
    }
  }
  for (int r = 1; r <= 25; ++r) {
    for (int c = 21; c <= 40; ++c) {
      if (r >= 5 && r <= 11 && c >= 27 && c <= 33) continue;
      EXPECT_EQ(screen.cellCodeAt(r, c), 32) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(screen.cursorRow(), 12);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(FieldTest, CompassTakesTheColoursInForce) {
  // With white set in place of the field's yellow, the cross in the middle and the N of NW must
  // both come out white.
  screen.setColours(7, 0);
  screen.clearScreen();
  game::drawCompass(screen);
  EXPECT_EQ(screen.cellAt(8, 30).code, 197);
  EXPECT_EQ(screen.cellAt(8, 30).attribute, 7);
  EXPECT_EQ(screen.cellAt(6, 27).attribute, 7);
}

}  // namespace
}  // namespace gametest
