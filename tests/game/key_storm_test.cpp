// Thousands of random keys typed into whole games: whatever is typed, the
// field, the compass and the score table stay where they are and every
// krawl's letter stands at its GameState cell.
#include <random>

#include "game/board_setup.h"
#include "game/end_of_game.h"
#include "game/instructions.h"
#include "game/move_entry.h"
#include "game/move_execution.h"
#include "game/registration.h"
#include "game_fixture.h"

namespace gametest {
namespace {

// An endless supply of keys, a burst at a time: mostly plausible answers,
// with garbage of every kind in between, and Y whenever the game asks to
// play again.
class StormHost : public fakes::FakeHost {
 public:
  explicit StormHost(unsigned seed) : fakes::FakeHost(40), random_(seed) {}
  // The screen is built on this host and so exists later than it, which is why it is handed over
  // here and not to the constructor. It is not owned; until it is set, refill skips the look at
  // row 23.
  void watch(const console::TextScreen& screen) { screen_ = &screen; }

  // Hands out one key per call. A burst of A and Enter gives A, Enter, then one empty result, and
  // the call after that makes the next burst. Refilling this late lets refill see the screen as it
  // stands when new keys are wanted.
  std::optional<console::KeyPress> takeKey() override {
    if (pending_.empty()) {
      // Between two bursts the keyboard finds nothing waiting.
      if (burstEnded_) {
        burstEnded_ = false;
        return std::nullopt;
      }
      refill();
      burstEnded_ = true;
    }
    ++taken;
    const auto k = pending_.front();
    pending_.erase(pending_.begin());
    return k;
  }
  // Keys never run out: a wait only advances the tone player's tick.
  void waitForEvent() override {
    // With no tone ticking it returns at once, and the caller can go back to takeKey for more
    // keys.
    if (ticking()) fakes::FakeHost::waitForEvent();
  }

  long taken = 0;

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void refill() {
    // rfind with position 0 tests whether the row starts with the question.
    if (screen_ != nullptr && screen_->rowText(23).rfind("PLAY AGAIN? (Y OR N)", 0) == 0) {
      pending_.push_back(fakes::key('Y'));
      return;
    }
    // Good answers are mixed with near misses: the move entry takes " A " with its blanks, but
    // refuses "a" and anything with a comma.
    static const char* const kTokens[] = {"A", "B", "C", "D", "N", "NE", "E", "SE", "S", "SW", "W", "NW",
                                          " A ", "a", "ne", "\"B\"", "C,", "\"D", "1", "2", "Y", "NORTH"};
    // Two of the four outcomes type a word and Enter, so about half the bursts are whole answers
    // and games move forward.
    switch (pick(4)) {
      case 0:
      case 1: {
        for (char c : std::string(kTokens[pick(sizeof kTokens / sizeof *kTokens)])) pending_.push_back(fakes::key(c));
        pending_.push_back(fakes::key(13));
        break;
      }
      case 2: {  // a printable or control code, but never Ctrl+C
        int code = pick(256);
        // Code 3 is Ctrl+C, so 4 stands in for it.
        if (code == 3) code = 4;
        pending_.push_back(fakes::key(static_cast<std::uint8_t>(code)));
        break;
      }
      default: {
        static const std::uint8_t kScans[] = {59, 60, 68, 133, 134, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83,
                                              115, 116, 117, 118, 119, 15, 16, 30, 44};
        pending_.push_back(fakes::extended(kScans[pick(sizeof kScans)]));
        // About one extended key in three is followed by a comma or a quote, the characters that
        // carry meaning in line input.
        if (pick(3) == 0) pending_.push_back(fakes::key(pick(2) ? ',' : '"'));
        break;
      }
    }
  }

  const console::TextScreen* screen_ = nullptr;
  std::mt19937 random_;
  std::vector<console::KeyPress> pending_;
  bool burstEnded_ = false;
};

class KeyStormTest : public ::testing::Test {
 protected:
  // The order of these members matters: `on` is built from host, and the references below are
  // bound to parts of `on`.
  StormHost host{20261220};
  StormHost& storm = host;
  ConsoleOn on{host};
  console::TextScreen& screen = on.screen;
  console::Keyboard& keyboard = on.keyboard;
  console::Console& services = on.services;
  game::GameState state;

  std::vector<console::Cell> compass;

  // Takes in columns 21 to 40, wider than the rose itself, so stray text beside it is noticed too.
  std::vector<console::Cell> compassCells() const {
    std::vector<console::Cell> cells;
    for (int r = 5; r <= 11; ++r)
      for (int c = 21; c <= 40; ++c) cells.push_back(screen.cellAt(r, c));
    return cells;
  }

  // A failed ASSERT leaves just this function, so the caller has to ask HasFatalFailure before it
  // plays on.
  void expectBoardInPlace() {
    ASSERT_EQ(compassCells(), compass) << screen.dump();
    ASSERT_EQ(screen.rowText(14).substr(0, 27), "    SCORE     PLAYER'S NAME") << screen.dump();
    for (int p = 1; p <= state.playerCount; ++p) {
      const std::string line = screen.rowText(14 + p);
      // A score stands between two blanks from column 5 on, so 12 is looked for as " 12 " and a
      // stray digit next to it fails.
      const std::string score = " " + std::to_string(state.player(p).score) + " ";
      ASSERT_EQ(line.substr(4, score.size()), score) << screen.dump();
      ASSERT_EQ(line.substr(14, state.player(p).name.size()), state.player(p).name) << screen.dump();
    }
    for (int r = 1; r <= 13; ++r) {
      for (int c = 1; c <= 20; ++c) {
        const int code = screen.cellCodeAt(r, c);
        const bool inField = r >= 3 && r <= 12 && c >= 5 && c <= 19;
        if (inField) {
          ASSERT_TRUE(code == 254 || code == 32 || (code >= 'A' && code <= 'D')) << screen.dump();
        } else {
          ASSERT_EQ(code, 32) << "row " << r << " column " << c << "\n" << screen.dump();
        }
      }
    }
    for (const auto& k : state.krawls) ASSERT_EQ(screen.cellCodeAt(k.row, k.column), k.symbol) << screen.dump();
  }
};

TEST_F(KeyStormTest, TheBoardNeverMoves) {
  host.watch(screen);
  // This class does not derive from GameFixture, so the symbols that fixture would set are set
  // here.
  for (int n = 1; n <= 4; ++n) state.krawl(n).symbol = 'A' + n - 1;
  int games = 0, moves = 0;
  // The count is looked at between games, so the last game is played to its end and the total may
  // pass 60000.
  while (storm.taken < 60000) {
    game::setUpScreen(screen);
    game::offerInstructions(screen, keyboard, state);
    game::registerPlayers(services, state);
    // 7 and 60 have no common factor, so the seconds run through all 60 values before one returns,
    // and successive games get different seeds.
    host.time.seconds = (host.time.seconds + 7) % 60;
    game::setUpBoard(services, state);
    // The compass is recorded before the first move of each game, while nothing typed at a move
    // can have disturbed it.
    compass = compassCells();
    state.currentPlayerNumber = 1;
    state.currentPlayerIndex = 0;
    ++games;
    while (game::testEndOfGame(screen, keyboard, state) == game::EndTestResult::Continue) {
      game::enterMove(services, state);
      ++moves;
      // The check sits between entering and executing the move, when the krawls must still stand
      // on their GameState cells.
      expectBoardInPlace();
      if (HasFatalFailure()) return;
      game::executeMove(services, state);
      game::advanceTurn(state);
    }
  }
  // These minimums keep the test from passing on a run that hardly played.
  EXPECT_GE(games, 2);
  EXPECT_GE(moves, 200);
}

}  // namespace
}  // namespace gametest
