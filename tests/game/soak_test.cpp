// A thousand whole runs' worth of games, played in-process by a scripted
// player on fake keys and a virtual tick: every game ends, each player's
// score is the squares that player's moves vacated, and the screen and
// GameState agree after every move (see tests/support/scripted_player.h).
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "support/scripted_player.h"

namespace gametest {
namespace {

constexpr int GAMES = 1000;

TEST(Soak, AThousandGamesPlayedToTheirEnd) {
  fakes::ScriptedPlayer player(20261220, GAMES);
  ConsoleOn on{player};
  game::GameState state;
  player.watch(on.screen, state);
  try {
    game::runProgram(on.services, state);
  } catch (const fakes::ScriptedPlayer::Mismatch& mismatch) {
    FAIL() << mismatch.what();
  }
  EXPECT_EQ(player.gamesFinished(), GAMES);
  // Games are played, not given up: most of the field's 146 squares go.
  EXPECT_GT(player.squaresCollected(), 60L * GAMES);
  EXPECT_EQ(player.tonesSounded(), player.squaresCollected()) << "one note per square";
  EXPECT_EQ(player.keysLeft(), 0u);
}

}  // namespace
}  // namespace gametest
