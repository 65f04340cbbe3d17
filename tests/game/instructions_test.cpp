/*
 * Compares the greeting and both pages of the instructions with the expected text and colours.
 * offerInstructions takes one key for each question and one at the end of each page, so the number
 * of keys typed decides which page a test sees. When the keys run out, the next wait throws
 * ScriptEnded and the page is still on the screen to be read. The helpers walk all 25 rows, so
 * remains of an earlier page are noticed too.
 */
#include "game/instructions.h"

#include "game_fixture.h"

namespace gametest {
namespace {

class InstructionsTest : public GameFixture {
 protected:
  // Runs the instructions on `typed` and stops at the wait the script ends in.
  void showUntilScriptEnds(const std::string& typed) {
    host.type(typed);
    EXPECT_THROW(game::offerInstructions(screen, keyboard, state), fakes::ScriptEnded);
  }
  void expectPage(const std::vector<std::string>& rows) {
    for (int r = 1; r <= 25; ++r) {
      // Rows past the end of the list must be blank, so a page lists its rows just down to the
      // last one with text.
      const std::string want = r <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r - 1)] : "";
      EXPECT_EQ(row(r), want) << "row " << r;
    }
  }
  // Every cell white on black but the listed yellow ones.
  void expectWhiteBut(std::initializer_list<std::pair<int, int>> yellow) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 40; ++c) {
        bool isYellow = false;
        for (auto [yr, yc] : yellow) isYellow = isYellow || (yr == r && yc == c);
        ASSERT_EQ(screen.cellAt(r, c).attribute, isYellow ? 14 : 7) << "row " << r << " column " << c;
      }
    }
  }
};

// These rows close the first page with or without the board. They start on row 10 without it and
// on row 12 with it, which puts the ore sign of the fourth row on row 13 or 15.
const std::vector<std::string> RULES = {
    "THE KRAWLS ARE  NAMED A, B, C AND D.",
    "GOING IN TURN, THE PLAYERS (UP TO 4)",
    "MOVE ANY KRAWL WHICH CAN COLLECT ORE.",
    "YOU GET ONE POINT FOR EACH " + ORE + " (PIECE",
    "OF ORE) AND HIGH SCORE WINS.",
    "KRAWLS GO NORTH, SOUTH, EAST, WEST, OR",
    "DIAGONALLY, BUT ONLY IN A STRAIGHT LINE",
    "AND ONLY ONTO SQUARES WITH ORE.",
    "",
    "ANY PLAYER MAY MOVE ANY KRAWL.",
    "",
    "PRESS ANY KEY TO CONTINUE.",
};

TEST_F(InstructionsTest, NoLeavesTheGreeting) {
  for (const char* answer : {"N", "n"}) {
    host.type(answer);
    game::offerInstructions(screen, keyboard, state);
    expectPage({"", "", "", "", "           WELCOME TO KRAWLS", "", "   DO YOU WANT INSTRUCTIONS? (Y OR N)"});
    expectWhiteBut({});
  }
}

TEST_F(InstructionsTest, FirstPageWithoutTheBoard) {
  // The first key answers the offer of instructions, the second the question about the board.
  // Enter and a space count as yes to the first, while Enter and x count as no to the second.
  for (const char* keys : {"YN", "yx", "\r\r", " n"}) {
    showUntilScriptEnds(keys);
    std::vector<std::string> page = {
        "",
        "KRAWLS ARE USED TO HUNT FOR MINERALS",
        "ON THE PLANET MERCURY.  THE HUMANS ON",
        "MERCURY PLAY THIS GAME WITH FOUR KRAWLS",
        "ON A FIELD WHICH CONTAINS VALUABLE ORE!",
        "",
        "THE VALUABLE ORE LOOKS LIKE THIS: " + ORE,
        "",
        "DO YOU WANT TO SEE THE GAME BOARD (Y/N)?",
    };
    page.insert(page.end(), RULES.begin(), RULES.end());
    expectPage(page);
    // The yellow cells are the two ore signs: column 35 follows the 34 characters of "THE VALUABLE
    // ORE LOOKS LIKE THIS: ", and column 28 follows the 27 of the points line.
    expectWhiteBut({{7, 35}, {13, 28}});
    EXPECT_EQ(screen.cursorRow(), 22);
  }
}

TEST_F(InstructionsTest, FirstPageWithTheBoardScrollsTwoRows) {
  showUntilScriptEnds("Yy");
  // drawField puts the ore on rows 3 to 12; after two rows of scrolling it fills rows 1 to 10,
  // still from column 5.
  std::vector<std::string> page(10, "    " + std::string(15, static_cast<char>(254)));
  page.push_back("");
  page.insert(page.end(), RULES.begin(), RULES.end());
  expectPage(page);
  EXPECT_EQ(screen.cellAt(1, 5).attribute, 14);
  EXPECT_EQ(screen.cellAt(15, 28).attribute, 14);
  EXPECT_EQ(screen.cellAt(15, 27).attribute, 7);
  EXPECT_EQ(screen.cellAt(12, 1).attribute, 7);
}

TEST_F(InstructionsTest, SecondPageShowsTheCompassInWhite) {
  // The space answers the wait at the end of the first page, and the script then ends at the wait
  // of the second.
  showUntilScriptEnds("YN ");
  const std::string V(1, static_cast<char>(179)), H(1, static_cast<char>(196)), X(1, static_cast<char>(197));
  expectPage({
      "",
      "",
      "",
      "",
      "                             N",
      "                          NW " + V + " NE",
      "                            \\" + V + "/",
      "                          W" + H + H + X + H + H + "E",
      "                            /" + V + "\\",
      "                          SW " + V + " SE",
      "                             S",
      "",
      "",
      "TO MOVE A KRAWL TYPE ITS SYMBOL AND",
      "DIRECTION TO GO (N,NE,E,SE,S,SW,W,NW).",
      "",
      "THE KRAWL WILL GO THAT WAY UNTIL IT",
      "RUNS OUT OF ORE.",
      "",
      "YOU GET ONE POINT FOR EACH " + ORE + ".",
      "",
      "PRESS ANY KEY TO CONTINUE.",
  });
  // The full stop after the ore sign is yellow as well, hence two columns. The rose is white here
  // because drawCompass uses the colours in force.
  expectWhiteBut({{20, 28}, {20, 29}});
  EXPECT_EQ(screen.rowText(18).substr(0, 17), "RUNS OUT OF ORE. ");
}

TEST_F(InstructionsTest, TheLastKeyReturns) {
  // Two answers and one key for each of the two pages. No key may be left over, and one wait more
  // would throw ScriptEnded.
  host.type("YNxx");
  game::offerInstructions(screen, keyboard, state);
  EXPECT_EQ(host.keysLeft(), 0u);
}

}  // namespace
}  // namespace gametest
