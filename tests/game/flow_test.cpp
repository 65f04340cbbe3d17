#include <deque>
#include <utility>

#include "console/program_end.h"
#include "game/move_entry.h"
#include "game_fixture.h"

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

// Plays whole games as a player would: it answers what the screen asks,
// once per new screen, and for every move reads a krawl and a direction
// with ore off the board. Letters are typed without Shift: with capitals
// forced they arrive as capitals.
class BotHost : public fakes::FakeHost {
 public:
  BotHost() : fakes::FakeHost(80) {}
  void watch(const console::TextScreen& screen, const game::GameState& state) {
    screen_ = &screen;
    state_ = &state;
  }
  std::deque<std::string> playerCounts, names, replays;
  int moves = 0;
  int titleKeys = 0;

  std::optional<console::KeyPress> takeKey() override {
    if (auto k = fakes::FakeHost::takeKey()) return k;
    const std::string now = screen_->dump() + std::to_string(screen_->cursorRow());
    if (now == answered_) return std::nullopt;
    answered_ = now;
    const int r = screen_->cursorRow();
    const auto above = [&](const char* text) { return r > 1 && screen_->rowText(r - 1).rfind(text, 0) == 0; };
    if (above("       PRESS ANY KEY TO CONTINUE")) {
      ++titleKeys;
      type(" ");
    } else if (above("   DO YOU WANT INSTRUCTIONS?")) {
      type("n");
    } else if (above("HOW MANY PLAYERS?")) {
      type(next(playerCounts));
    } else if (r > 1 && screen_->rowText(r - 1).find("PLAYERS, RIGHT? (Y OR N)") != std::string::npos) {
      type("y");
    } else if (above(" AND PRESS ENTER KEY.")) {
      type(next(names) + "\r");
    } else if (r == game::SYMBOL_ROW && screen_->rowText(r).rfind("AND PRESS ENTER ", 0) == 0) {
      type(chooseMove());
      ++moves;
    } else if (screen_->rowText(23).rfind("PLAY AGAIN? (Y OR N)", 0) == 0) {
      type(next(replays));
    }
    return fakes::FakeHost::takeKey();
  }

 private:
  static std::string next(std::deque<std::string>& answers) {
    if (answers.empty()) throw fakes::ScriptEnded();
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string chooseMove() const {
    for (const auto& k : state_->krawls) {
      for (const auto& d : game::DIRECTIONS) {
        if (screen_->cellCodeAt(k.row + d.rowStep, k.column + d.columnStep) == game::ORE_CODE) {
          std::string word = d.word;
          for (char& c : word) c = static_cast<char>(c - 'A' + 'a');
          return std::string(1, static_cast<char>(k.symbol - 'A' + 'a')) + "\r" + word + "\r";
        }
      }
    }
    throw std::logic_error("asked for a move with no ore next to any krawl");
  }
  const console::TextScreen* screen_ = nullptr;
  const game::GameState* state_ = nullptr;
  std::string answered_;
};

class FlowTest : public ::testing::Test {
 protected:
  BotHost host;
  ConsoleOn on{host};
  console::TextScreen& screen = on.screen;
  console::Keyboard& keyboard = on.keyboard;
  console::Console& services = on.services;
  game::GameState state;
  void SetUp() override { host.watch(screen, state); }

  // Read after the end's scroll, which moved the field up to rows 2 to 11.
  int vacatedCells() const {
    int count = 0;
    for (int r = 2; r <= 11; ++r)
      for (int c = 5; c <= 19; ++c) count += screen.cellAt(r, c).code == game::VACATED_CODE;
    return count;
  }
};

TEST_F(FlowTest, TwoGamesOfARunPlayedToTheirEnd) {
  host.playerCounts = {"2"};
  host.names = {"ann", "bob"};
  host.replays = {"n"};
  game::runProgram(services, state);

  EXPECT_EQ(host.titleKeys, 1);
  EXPECT_EQ(state.player(1).name, "ANN");
  EXPECT_GT(host.moves, 10);
  EXPECT_EQ(state.player(1).score + state.player(2).score, vacatedCells());
  // After the scroll of the end: the score table one row up.
  EXPECT_EQ(screen.rowText(13).substr(4, 23), "SCORE     PLAYER'S NAME");
  EXPECT_EQ(screen.rowText(14).substr(14, 3), "ANN");
  EXPECT_EQ(screen.rowText(22).substr(0, 16), "    GAME IS OVER");
  EXPECT_EQ(screen.rowText(23).substr(0, 20), "PLAY AGAIN? (Y OR N)");
}

TEST_F(FlowTest, AnotherGameSkipsTheTitleAndTakesNewPlayers) {
  host.playerCounts = {"3", "1"};
  host.names = {"ann", "bob", "cy", "dee"};
  host.replays = {"y", "\x1b"};
  game::runProgram(services, state);

  EXPECT_EQ(host.titleKeys, 1);
  EXPECT_EQ(state.playerCount, 1);
  EXPECT_EQ(state.player(1).name, "DEE");
  EXPECT_EQ(state.player(1).score, vacatedCells());
  EXPECT_EQ(screen.rowText(15).substr(0, 20), std::string(20, ' ')) << "only the new player's line";
  EXPECT_EQ(screen.width(), 40);
}

}  // namespace
}  // namespace gametest
