/*
 * Plays single moves on boards laid out by hand and checks where the krawl ends up, the mover's
 * score, the score table on the screen and the notes heard. A test places the krawls, sets the
 * chosen krawl, the step and sometimes the player in the shared state, and then calls executeMove.
 * The ticks left over are run before notes are counted, because the call returns with a note still
 * pending. Drawing the score table zeroes the scores, so a starting score is written after it.
 */
#include "game/move_execution.h"

#include "game/board_setup.h"
#include "game_fixture.h"

namespace gametest {
namespace {

class MoveExecutionTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    players({"ANN", "BOB"});
  }
  // Moves krawl `number` towards (dr, dc) as the current player.
  void move(int number, int dr, int dc) {
    state.chosenKrawl = number;
    state.rowStep = dr;
    state.columnStep = dc;
    game::executeMove(services, state);
    host.runTicksUntilIdle();
  }
  // Tone entries with a divisor of 0 are left out, so the result counts notes and not every entry
  // the host logged.
  std::size_t notes() const {
    std::size_t count = 0;
    for (const auto& t : host.tones) count += t.divisor != 0;
    return count;
  }
};

// Krawls whose first cell in the chosen direction holds no ore stay put.
TEST_F(MoveExecutionTest, BlockedMovesChangeNothing) {
  struct Case {
    const char* what;
    int dr, dc;
  } const kCases[] = {
      {"the edge to the north", -1, 0},
      {"the corner to the north-west", -1, -1},
      {"the edge to the west", 0, -1},
      {"the krawl next to it", 0, +1},
  };
  for (const auto& c : kCases) {
    boardWith({{3, 5}, {3, 6}, {12, 19}, {12, 18}});
    // One state and one host serve the whole loop, so the score and the tones are reset to judge
    // each direction by itself.
    state.player(1).score = 0;
    host.tones.clear();
    move(1, c.dr, c.dc);
    EXPECT_EQ(state.krawl(1).row, 3) << c.what;
    EXPECT_EQ(state.krawl(1).column, 5) << c.what;
    EXPECT_EQ(state.player(1).score, 0) << c.what;
    EXPECT_EQ(screen.cellCodeAt(3, 5), 'A') << c.what;
    EXPECT_EQ(notes(), 0u) << c.what;
  }
}

TEST_F(MoveExecutionTest, AWholeRowIsFourteenSquaresPointsAndNotes) {
  boardWith({{7, 5}, {3, 5}, {12, 5}, {12, 19}});
  game::drawScoreTable(screen, state);
  move(1, 0, +1);
  EXPECT_EQ(state.krawl(1).column, 19);
  EXPECT_EQ(state.player(1).score, 14);
  EXPECT_EQ(notes(), 14u);
  EXPECT_EQ(screen.cellAt(7, 19), (console::Cell{'A', 1}));
  for (int c = 5; c <= 18; ++c) {
    EXPECT_EQ(screen.cellAt(7, c).code, 0) << "column " << c;  // vacated, stored as 0
    // cellCodeAt reads the stored 0 as 32, a space, so code that asks for a character sees a
    // vacated square as blank.
    EXPECT_EQ(screen.cellCodeAt(7, c), 32);
  }
  EXPECT_EQ(row(15), "     14       ANN");
}

TEST_F(MoveExecutionTest, RunsStopBeforeKrawlsAndVacatedSquares) {
  boardWith({{7, 5}, {7, 10}, {12, 5}, {12, 19}});
  move(1, 0, +1);
  EXPECT_EQ(state.krawl(1).column, 9) << "stops on the square before B";
  move(1, 0, -1);
  EXPECT_EQ(state.krawl(1).column, 9) << "the way back is all vacated squares";
  // Columns 6 to 9 gave the four points; the refused way back adds none.
  EXPECT_EQ(state.player(1).score, 4);
}

TEST_F(MoveExecutionTest, ThePointGoesToThePlayerWhoseTurnItIs) {
  boardWith({{3, 5}, {12, 19}, {3, 19}, {12, 5}});
  game::drawScoreTable(screen, state);
  state.currentPlayerNumber = 2;
  // The state holds the turn twice, as a number from 1 and an index from 0, and both must name the
  // same player.
  state.currentPlayerIndex = 1;
  move(3, +1, 0);  // C runs down column 19 and stops above B
  EXPECT_EQ(state.player(2).score, 8);
  EXPECT_EQ(state.player(1).score, 0);
  EXPECT_EQ(row(16), "     8        BOB");
  EXPECT_EQ(row(15), "     0        ANN");
}

TEST_F(MoveExecutionTest, ScoresPassingTenAndAHundredLeaveNoOldDigits) {
  boardWith({{7, 5}, {3, 5}, {12, 5}, {12, 19}});
  game::drawScoreTable(screen, state);
  // 95 + 14 = 109 grows from two digits to three during the run; further down, 5 + 14 = 19 grows
  // from one to two.
  state.player(1).score = 95;
  move(1, 0, +1);
  EXPECT_EQ(state.player(1).score, 109);
  EXPECT_EQ(row(15), "     109      ANN");
  boardWith({{7, 5}, {3, 5}, {12, 5}, {12, 19}});
  game::drawScoreTable(screen, state);  // zeroes the scores: set one after it
  state.player(1).score = 5;
  move(1, 0, +1);
  EXPECT_EQ(row(15), "     19       ANN");
}

TEST_F(MoveExecutionTest, OneNotePerSquareOneSquareAheadOfTheSound) {
  boardWith({{7, 5}, {3, 5}, {12, 5}, {12, 19}});
  state.chosenKrawl = 1;
  state.rowStep = 0;
  state.columnStep = +1;
  // Called directly, because move() would run the ticks out before the pending note could be seen.
  game::executeMove(services, state);
  // The last square's note is still to sound when the move returns.
  EXPECT_TRUE(host.ticking());
  host.runTicksUntilIdle();
  std::vector<std::int64_t> starts;
  for (const auto& t : host.tones)
    if (t.divisor != 0) starts.push_back(t.tick);
  ASSERT_EQ(starts.size(), 14u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 179) << "note " << i;
}

}  // namespace
}  // namespace gametest
