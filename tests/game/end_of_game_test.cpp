/*
 * Checks the decision made between turns: the game goes on while some krawl has ore in one of the
 * eight cells around it, and otherwise ends with a question answered by one key. The tests lay out
 * krawls with boardWith, strip the ore with keepOnlyOre and then call testEndOfGame. boardWith has
 * to come first, because it fills the whole field with ore again.
 */
#include "game/end_of_game.h"

#include "game_fixture.h"

namespace gametest {
namespace {

class EndOfGameTest : public GameFixture {
 protected:
  // Vacates every field cell but the ones listed.
  void keepOnlyOre(std::initializer_list<std::pair<int, int>> ore) {
    for (int r = 3; r <= 12; ++r) {
      for (int c = 5; c <= 19; ++c) {
        bool keep = screen.cellCodeAt(r, c) != 254;  // krawls stay
        for (auto [orow, ocol] : ore) keep = keep || (orow == r && ocol == c);
        if (!keep) vacate(r, c);
      }
    }
  }
  game::EndTestResult test() { return game::testEndOfGame(screen, keyboard, state); }
};

TEST_F(EndOfGameTest, AFreshBoardGoesOn) {
  boardWith({{3, 5}, {3, 19}, {12, 5}, {12, 19}});
  EXPECT_EQ(test(), game::EndTestResult::Continue);
  EXPECT_EQ(row(23), "");
}

TEST_F(EndOfGameTest, OnlyOreNextToSomeKrawlKeepsTheGameGoing) {
  struct Case {
    const char* what;
    std::pair<int, int> ore;
    bool goesOn;
  } const kCases[] = {
      {"ore straight beside D", {7, 11}, true},
      {"ore diagonal to D", {6, 11}, true},
      {"ore diagonal to the corner krawl A", {4, 6}, true},
      {"an island two squares from every krawl", {9, 15}, false},
      {"ore in a far corner of the field", {12, 5}, false},
  };
  for (const auto& c : kCases) {
    boardWith({{3, 5}, {3, 19}, {12, 19}, {7, 10}});
    keepOnlyOre({c.ore});
    // The key is queued just for the boards that end, since a board that goes on asks nothing and
    // would leave the key for the next case.
    if (!c.goesOn) host.type("N");
    EXPECT_EQ(test(), c.goesOn ? game::EndTestResult::Continue : game::EndTestResult::Quit) << c.what;
  }
}

TEST_F(EndOfGameTest, GameOverScrollsOnceAndAsksForAnotherGame) {
  boardWith({{3, 5}, {3, 19}, {12, 19}, {7, 10}});
  keepOnlyOre({});
  players({"ANN"});
  // This line is a marker for the scroll: printed on row 20, it must be found on row 19
  // afterwards, so a second scroll would fail the test.
  screen.moveCursor(20, 1);
  screen.printText("ANN, TYPE A KRAWL'S SYMBOL");
  host.type("y");
  EXPECT_EQ(test(), game::EndTestResult::PlayAgain);
  EXPECT_EQ(row(19), "ANN, TYPE A KRAWL'S SYMBOL");
  EXPECT_EQ(row(22), "    GAME IS OVER");
  EXPECT_EQ(row(23), "PLAY AGAIN? (Y OR N)");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(screen.cellCodeAt(2, 5), 'A') << "the board moved up one row with everything else";
}

TEST_F(EndOfGameTest, OnlyYAndSmallYPlayAgain) {
  // Y and y start another game; the other keys tried, among them Enter (13), Escape (27), a
  // function key and the break key, count as no.
  const std::pair<console::KeyPress, game::EndTestResult> kCases[] = {
      {fakes::key('Y'), game::EndTestResult::PlayAgain},  {fakes::key('y'), game::EndTestResult::PlayAgain},
      {fakes::key('N'), game::EndTestResult::Quit},       {fakes::key('n'), game::EndTestResult::Quit},
      {fakes::key(13), game::EndTestResult::Quit},        {fakes::key(27), game::EndTestResult::Quit},
      {fakes::extended(fakes::scan::F1), game::EndTestResult::Quit},
      {fakes::breakKey(), game::EndTestResult::Quit},
  };
  for (const auto& [k, result] : kCases) {
    // The board is built anew for each key, because the end of the game scrolls the screen and
    // leaves the krawls one row above their GameState cells.
    boardWith({{3, 5}, {3, 19}, {12, 19}, {7, 10}});
    keepOnlyOre({});
    host.press(k);
    EXPECT_EQ(test(), result) << "key " << int(k.code);
  }
}

}  // namespace
}  // namespace gametest
