#include <utility>

#include "console/program_end.h"
#include "game_fixture.h"
#include "support/scripted_player.h"

namespace gametest {
namespace {

TEST(AdvanceTurn, PlayersTakeTurnsInRotation) {
  const struct {
    int players;
    std::vector<int> numbers;
  } kCases[] = {
      {1, {1, 1, 1}},
      {3, {2, 3, 1, 2, 3, 1}},
      {4, {2, 3, 4, 1}},
  };
  for (const auto& c : kCases) {
    game::GameState state;
    state.playerCount = c.players;
    for (int expected : c.numbers) {
      game::advanceTurn(state);
      EXPECT_EQ(state.currentPlayerNumber, expected) << c.players << " players";
      EXPECT_EQ(state.currentPlayerIndex, expected - 1);
    }
  }
}

// A krawl or player number outside 1..4 ends the program as a reported
// fatal error, not as an exception that main cannot handle.
TEST(GameStateNumbers, OutOfRangeIsAFatalError) {
  game::GameState state;
  for (int number : {0, 5}) {
    EXPECT_THROW(state.krawl(number), console::FatalError) << number;
    EXPECT_THROW(std::as_const(state).player(number), console::FatalError) << number;
  }
  state.currentPlayerNumber = 5;
  EXPECT_THROW(state.currentPlayer(), console::FatalError);
}

// Whole games played by the scripted player with the answers each test
// fixes: no wrong answers, no instructions, moves that collect ore.
class FlowTest : public ::testing::Test {
 protected:
  explicit FlowTest(fakes::ScriptedPlayer::Script script) : host(1, 1, std::move(script)) {}
  fakes::ScriptedPlayer host;
  ConsoleOn on{host};
  console::TextScreen& screen = on.screen;
  console::Console& services = on.services;
  game::GameState state;
  void SetUp() override { host.watch(screen, state); }

  // Read after the end's scroll, which moved the field up by one row.
  int vacatedCells() const {
    int count = 0;
    for (int r = game::FIELD_FIRST_ROW - 1; r <= game::FIELD_LAST_ROW - 1; ++r)
      for (int c = game::FIELD_FIRST_COLUMN; c <= game::FIELD_LAST_COLUMN; ++c)
        count += screen.cellAt(r, c).code == game::VACATED_CODE;
    return count;
  }
};

class TwoPlayersOneGame : public FlowTest {
 protected:
  TwoPlayersOneGame() : FlowTest({{"2"}, {"ann", "bob"}, {"n"}, false}) {}
};

class AnotherGameWithOtherPlayers : public FlowTest {
 protected:
  AnotherGameWithOtherPlayers() : FlowTest({{"3", "1"}, {"ann", "bob", "cy", "dee"}, {"y", "\x1b"}, false}) {}
};

TEST_F(TwoPlayersOneGame, PlayedToItsEnd) {
  game::runProgram(services, state);

  EXPECT_EQ(host.titleKeys(), 1);
  EXPECT_EQ(host.gamesFinished(), 1);
  EXPECT_EQ(state.player(1).name, "ANN");
  EXPECT_GT(host.movesPlayed(), 10);
  EXPECT_EQ(state.player(1).score + state.player(2).score, vacatedCells());
  // After the scroll of the end: the score table one row up.
  EXPECT_EQ(screen.rowText(13).substr(4, 23), "SCORE     PLAYER'S NAME");
  EXPECT_EQ(screen.rowText(14).substr(14, 3), "ANN");
  EXPECT_EQ(screen.rowText(22).substr(0, 16), "    GAME IS OVER");
  EXPECT_EQ(screen.rowText(23).substr(0, 20), "PLAY AGAIN? (Y OR N)");
}

TEST_F(AnotherGameWithOtherPlayers, SkipsTheTitleAndTakesNewPlayers) {
  game::runProgram(services, state);

  EXPECT_EQ(host.titleKeys(), 1);
  EXPECT_EQ(host.gamesFinished(), 2);
  EXPECT_EQ(state.playerCount, 1);
  EXPECT_EQ(state.player(1).name, "DEE");
  EXPECT_EQ(state.player(1).score, vacatedCells());
  EXPECT_EQ(screen.rowText(15).substr(0, 20), std::string(20, ' ')) << "only the new player's line";
  EXPECT_EQ(screen.width(), 40);
}

}  // namespace
}  // namespace gametest
