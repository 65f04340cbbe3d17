/*
 * Types answers into enterMove and checks the krawl number and the steps it leaves in the
 * GameState, together with the prompts on rows 20 to 22. enterMove asks for a krawl and then for a
 * direction, repeating a question in place until it gets an answer it accepts. The typed strings
 * therefore put refused answers before the good one.
 */
#include "game/move_entry.h"

#include "game_fixture.h"

namespace gametest {
namespace {

class MoveEntryTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    players({"ANN", "BOB"});
    boardWith({{11, 6}, {10, 19}, {8, 19}, {9, 10}});
  }
  void enter(const std::string& typed) {
    host.type(typed);
    game::enterMove(services, state);
  }
  // Rows count downwards, so north is a row step of -1 and south +1.
  void expectMove(int krawl, int dr, int dc) {
    EXPECT_EQ(state.chosenKrawl, krawl);
    EXPECT_EQ(state.rowStep, dr);
    EXPECT_EQ(state.columnStep, dc);
  }
};

TEST_F(MoveEntryTest, OnlyACapitalLetterAloneNamesAKrawl) {
  // Five answers are refused, the empty one and E among them, before " A " is taken. Its leading
  // blank stays on the screen, hence two blanks before the A.
  enter("a\rAB\rA.\r\rE\r A \rNE\r");
  expectMove(1, -1, +1);
  EXPECT_EQ(row(20), "ANN, TYPE A KRAWL'S SYMBOL");
  EXPECT_EQ(row(21), "AND PRESS ENTER  A");
  EXPECT_EQ(row(22), "TYPE A DIRECTION AND PRESS ENTER NE");
}

TEST_F(MoveEntryTest, DirectionsAreWholeWordsInCapitals) {
  // A refused direction is asked again over what stood there: the row keeps
  // the rest of the longer answer before it.
  enter("C\rn\rne\rNorth\rNNE\rSW\r");
  expectMove(3, +1, -1);
  EXPECT_EQ(row(21), "AND PRESS ENTER C");
  // NNE typed over "North" leaves "NNEth", and SW over that leaves "SWEth".
  EXPECT_EQ(row(22), "TYPE A DIRECTION AND PRESS ENTER SWEth");
}

TEST_F(MoveEntryTest, EveryWordOfTheCompass) {
  const struct {
    const char* word;
    int dr, dc;
  } kCases[] = {{"N", -1, 0}, {"NE", -1, 1}, {"E", 0, 1},  {"SE", 1, 1},
                {"S", 1, 0},  {"SW", 1, -1}, {"W", 0, -1}, {"NW", -1, -1}};
  for (const auto& c : kCases) {
    // enterMove records the choice without moving the krawl, so D can be named again in each
    // round.
    enter(std::string("D\r") + c.word + "\r");
    expectMove(4, c.dr, c.dc);
  }
}

TEST_F(MoveEntryTest, TheNameOfTheCurrentPlayerHeadsThePrompt) {
  state.currentPlayerNumber = 2;
  state.currentPlayerIndex = 1;
  enter("B\rS\r");
  EXPECT_EQ(row(20), "BOB, TYPE A KRAWL'S SYMBOL");
  expectMove(2, 1, 0);
}

// A comma is refused by the line input; the refusal is shown on row 23 and
// the question asked again in place, so nothing scrolls.
TEST_F(MoveEntryTest, ARefusedAnswerIsAskedAgainInPlace) {
  host.type("A,B\r");
  EXPECT_THROW(game::enterMove(services, state), fakes::ScriptEnded);
  EXPECT_EQ(row(21), "AND PRESS ENTER");
  EXPECT_EQ(row(22), "");
  EXPECT_EQ(row(23), "Redo from start");
  EXPECT_EQ(screen.cursorRow(), 21);
  // The prompt and its blank fill 16 columns, so the cursor waits in column 17.
  EXPECT_EQ(screen.cursorColumn(), 17);
}

TEST_F(MoveEntryTest, NothingTypedAtMoveEntryMovesTheBoard) {
  std::vector<std::string> before;
  for (int r = 1; r <= 19; ++r) before.push_back(screen.rowText(r));
  // The comma, the thirty X and the text after the closing quote are refused before A is taken;
  // N,E and the twelve W are refused before N, giving krawl 1 and the step (-1, 0).
  enter("A,\r" + std::string(30, 'X') + "\r\"A\"x\rA\rN,E\r" + std::string(12, 'W') + "\rN\r");
  expectMove(1, -1, 0);
  EXPECT_EQ(row(23), "") << "the refusal is cleared once an answer is taken";
  EXPECT_EQ(row(24), "");
  for (int r = 1; r <= 19; ++r) EXPECT_EQ(screen.rowText(r), before[static_cast<std::size_t>(r - 1)]) << "row " << r;
  EXPECT_GE(host.bells, 2) << "answers past their cap beep";
}

}  // namespace
}  // namespace gametest
