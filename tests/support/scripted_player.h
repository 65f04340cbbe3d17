// A player made of code, for whole runs of the game in-process on the fake
// host: whenever the game waits for a key it reads the question off the
// screen and types an answer (seeded, so a run can be repeated), and it
// keeps its own account of every game to check the game against:
//
// - the field it read at a game's first move, updated by its own reckoning
//   of each move (the krawl runs while the next square holds ore);
// - after every move (at the next question) the whole field on the screen,
//   every krawl's cell in GameState, the turn, each score in GameState and
//   in the score table, and each player's score equal to the squares that
//   player's moves vacated;
// - every game ends within a bound on its moves.
//
// A difference ends the run with a Mismatch carrying the screen. Mostly it
// plays moves that collect ore; now and then a move into nothing, an answer
// that is refused (an unknown letter, a comma, a wrong direction), quotes
// and spaces around an answer, the instructions or a wrong number of
// players.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/text_screen.h"
#include "game/board_setup.h"
#include "game/field.h"
#include "game/game_state.h"
#include "game/move_entry.h"
#include "game/registration.h"
#include "support/fake_host.h"
#include "support/game_questions.h"

namespace fakes {

class ScriptedPlayer : public FakeHost {
 public:
  struct Mismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // A game that has not ended after this many moves never will.
  static constexpr int MAX_MOVES_PER_GAME = 2000;
  // Waits on the tone player's tick without a question in between: a run
  // longer than the field, which no move can make.
  static constexpr long MAX_TICKS_PER_MOVE = 200L * 200;

  // Answers a test fixes in advance, taken in order while there are any;
  // the others are the player's own. A player not `wayward` gives no wrong
  // answers and reads no instructions.
  struct Script {
    std::deque<std::string> playerCounts;
    std::deque<std::string> names;
    std::deque<std::string> replays;
    bool wayward = true;
  };

  ScriptedPlayer(unsigned seed, int games) : FakeHost(80), random_(seed), gamesToPlay_(games) {}
  ScriptedPlayer(unsigned seed, int games, Script script)
      : FakeHost(80), random_(seed), gamesToPlay_(games), script_(std::move(script)) {}

  void watch(const console::TextScreen& screen, const game::GameState& state) {
    screen_ = &screen;
    state_ = &state;
  }

  // Called after each game has ended, with the number of games so far.
  std::function<void(int)> onGameEnd;

  int gamesFinished() const { return gamesFinished_; }
  long movesPlayed() const { return movesPlayed_; }
  int titleKeys() const { return titleKeys_; }
  long squaresCollected() const { return squaresCollected_; }

  void waitForEvent() override {
    // While a note sounds the wait is the tone player's tick; otherwise the
    // game waits for a key: the moment to answer.
    if (ticking()) {
      if (++ticksSinceAnswer_ > MAX_TICKS_PER_MOVE) mismatch("a move that does not end");
    } else if (keysLeft() == 0) {
      ticksSinceAnswer_ = 0;
      answer();
    }
    FakeHost::waitForEvent();
  }

  // Tones are counted, not kept: a thousand games' worth would be most of
  // the memory a run uses.
  void setTone(int divisor, int) override {
    if (divisor != 0) ++tonesSounded_;
  }
  long tonesSounded() const { return tonesSounded_; }

 private:
  using Field = std::array<std::array<int, game::FIELD_LAST_COLUMN + 2>, game::FIELD_LAST_ROW + 2>;

  struct Move {
    int player = 0;  // the player whose turn it is
    int krawl = 0;   // 1..4
    int rowStep = 0;
    int columnStep = 0;
  };

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }

  [[noreturn]] void mismatch(const std::string& what) const {
    throw Mismatch("game " + std::to_string(gamesFinished_ + 1) + ", move " + std::to_string(movesInGame_) + ": " +
                   what + "\n" + screen_->dump());
  }

  std::string row(int r) const { return screen_->rowText(r); }
  bool startsWith(int r, const std::string& text) const { return r >= 1 && row(r).rfind(text, 0) == 0; }

  // Letters are typed small: with capitals forced they arrive as capitals.
  static std::string small(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  void answer() {
    if (screen_ == nullptr) throw std::logic_error("ScriptedPlayer::watch was not called");
    switch (support::questionOn([this](int r) { return row(r); }, screen_->cursorRow())) {
      case support::Question::TITLE:
        ++titleKeys_;
        type(chance(50) ? " " : "x");
        break;
      case support::Question::PAGE:
        type(chance(50) ? " " : "x");
        break;
      case support::Question::INSTRUCTIONS:
        newGame();
        type(!script_.wayward || !chance(3) ? "n" : "y");
        break;
      case support::Question::SEE_BOARD:
        type(chance(50) ? "y" : "n");
        break;
      case support::Question::PLAYER_COUNT:
        if (!script_.playerCounts.empty()) {
          type(next(script_.playerCounts));
        } else {
          type(script_.wayward && chance(5) ? "5" : std::to_string(1 + pick(game::MAX_PLAYERS)));
        }
        break;
      case support::Question::PLAYERS_RIGHT:
        type(script_.wayward && chance(5) ? "n" : "y");
        break;
      case support::Question::NAME:
        if (!script_.names.empty()) {
          type(next(script_.names) + "\r");
        } else {
          typeName();
        }
        break;
      case support::Question::SYMBOL:
        checkAfterMove(0);
        if (movesInGame_ >= MAX_MOVES_PER_GAME) mismatch("the game did not end");
        playMove();
        break;
      case support::Question::PLAY_AGAIN:
        // The end's two lines scrolled the screen up by one row.
        checkAfterMove(-1);
        checkGameOver(-1);
        endGame();
        break;
      case support::Question::NONE:
        mismatch("a question the player does not know");
    }
  }

  std::string next(std::deque<std::string>& answers) {
    if (answers.empty()) mismatch("the script has no answer left");
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void typeName() {
    std::string name;
    const int length = 1 + pick(game::MAX_NAME_LENGTH);
    for (int i = 0; i < length; ++i) name += static_cast<char>('a' + pick(26));
    if (script_.wayward && chance(3)) {
      type(name.substr(0, 1) + ",x\r");  // refused, asked again
      return;
    }
    type(name + "\r");
  }

  // --- the account of a game -------------------------------------------------------

  void newGame() {
    fieldKnown_ = false;
    movesInGame_ = 0;
    // Another board: the seed comes from the clock.
    time.minutes = pick(60);
    time.seconds = pick(60);
  }

  void endGame() {
    ++gamesFinished_;
    if (onGameEnd) onGameEnd(gamesFinished_);
    if (!script_.replays.empty()) {
      type(next(script_.replays));
    } else {
      type(gamesFinished_ < gamesToPlay_ ? (chance(50) ? "y" : "Y") : "n");
    }
  }

  bool inField(int r, int c) const {
    return r >= game::FIELD_FIRST_ROW && r <= game::FIELD_LAST_ROW && c >= game::FIELD_FIRST_COLUMN &&
           c <= game::FIELD_LAST_COLUMN;
  }

  // The field as the game drew it, read once at a game's first move.
  void readField() {
    for (auto& cells : field_) cells.fill(0);
    for (int r = game::FIELD_FIRST_ROW; r <= game::FIELD_LAST_ROW; ++r) {
      for (int c = game::FIELD_FIRST_COLUMN; c <= game::FIELD_LAST_COLUMN; ++c) {
        const int code = screen_->cellAt(r, c).code;
        if (code != game::ORE_CODE && (code < 'A' || code > 'D')) mismatch("a new field holds something else");
        field_[r][c] = code;
      }
    }
    for (int k = 1; k <= game::KRAWL_COUNT; ++k) {
      const game::Krawl& krawl = state_->krawl(k);
      if (!inField(krawl.row, krawl.column) || field_[krawl.row][krawl.column] != krawl.symbol) {
        mismatch("krawl " + std::to_string(k) + " is not where GameState has it");
      }
      krawls_[k - 1] = {krawl.row, krawl.column};
    }
    scores_.fill(0);
    playerCount_ = state_->playerCount;
    for (int p = 1; p <= playerCount_; ++p) {
      if (state_->player(p).score != 0) mismatch("a new game does not start at 0 points");
    }
    fieldKnown_ = true;
  }

  // Compares the screen (shifted by `shift` rows) and GameState with the
  // account, once the last move has been carried out.
  void checkAfterMove(int shift) {
    if (!fieldKnown_) {
      if (shift != 0) mismatch("the game ended before its first move");
      readField();
    }
    for (int r = game::FIELD_FIRST_ROW; r <= game::FIELD_LAST_ROW; ++r) {
      for (int c = game::FIELD_FIRST_COLUMN; c <= game::FIELD_LAST_COLUMN; ++c) {
        if (screen_->cellAt(r + shift, c).code != field_[r][c]) {
          mismatch("the field's cell at row " + std::to_string(r) + ", column " + std::to_string(c) + " is " +
                   std::to_string(screen_->cellAt(r + shift, c).code) + ", the account has " +
                   std::to_string(field_[r][c]));
        }
      }
    }
    for (int k = 1; k <= game::KRAWL_COUNT; ++k) {
      const game::Krawl& krawl = state_->krawl(k);
      if (krawl.row != krawls_[k - 1][0] || krawl.column != krawls_[k - 1][1]) {
        mismatch("GameState has krawl " + std::to_string(k) + " elsewhere");
      }
    }
    for (int p = 1; p <= playerCount_; ++p) {
      const int score = state_->player(p).score;
      if (score != scores_[p - 1]) {
        mismatch("player " + std::to_string(p) + " has " + std::to_string(score) + " points in GameState for " +
                 std::to_string(scores_[p - 1]) + " squares vacated");
      }
      const std::string shown = " " + std::to_string(score) + " ";
      const int tableRow = game::SCORE_TABLE_ROW + p + shift;
      if (row(tableRow).substr(game::SCORE_COLUMN - 1, shown.size()) != shown) {
        mismatch("the score table shows another score for player " + std::to_string(p));
      }
    }
    if (shift == 0) {
      const int expected = movesInGame_ % playerCount_ + 1;
      if (state_->currentPlayerNumber != expected) mismatch("it is not player " + std::to_string(expected) + "'s turn");
      if (!startsWith(game::NAME_ROW, state_->player(state_->currentPlayerNumber).name + ", TYPE A KRAWL'S SYMBOL")) {
        mismatch("the name line is not the current player's");
      }
    }
  }

  bool oreNextTo(int k) const {
    for (const auto& d : game::DIRECTIONS) {
      if (field_[krawls_[k][0] + d.rowStep][krawls_[k][1] + d.columnStep] == game::ORE_CODE) return true;
    }
    return false;
  }

  void checkGameOver(int shift) {
    for (int k = 0; k < game::KRAWL_COUNT; ++k) {
      if (oreNextTo(k)) mismatch("the game ended with ore next to krawl " + std::to_string(k + 1));
    }
    if (!startsWith(game::MESSAGE_ROW + shift, std::string(support::GAME_OVER))) mismatch("no \"GAME IS OVER\"");
  }

  // Chooses a move, carries it out in the account, and types it.
  void playMove() {
    Move move;
    move.player = movesInGame_ % playerCount_ + 1;
    std::vector<std::pair<int, int>> productive;  // krawl index, direction index
    for (int k = 0; k < game::KRAWL_COUNT; ++k) {
      for (int d = 0; d < static_cast<int>(game::DIRECTIONS.size()); ++d) {
        const auto& dir = game::DIRECTIONS[static_cast<std::size_t>(d)];
        if (field_[krawls_[k][0] + dir.rowStep][krawls_[k][1] + dir.columnStep] == game::ORE_CODE) {
          productive.emplace_back(k, d);
        }
      }
    }
    if (productive.empty()) mismatch("asked for a move with no ore next to any krawl");
    std::pair<int, int> choice = productive[static_cast<std::size_t>(pick(static_cast<int>(productive.size())))];
    if (script_.wayward && chance(10)) choice = {pick(game::KRAWL_COUNT), pick(static_cast<int>(game::DIRECTIONS.size()))};
    const auto& dir = game::DIRECTIONS[static_cast<std::size_t>(choice.second)];
    move.krawl = choice.first + 1;
    move.rowStep = dir.rowStep;
    move.columnStep = dir.columnStep;

    std::string keys;
    if (script_.wayward && chance(5)) keys += small(std::string(1, "EFXZ"[pick(4)])) + "\r";  // no such krawl
    if (script_.wayward && chance(3)) keys += "a,\r";                                          // refused: a comma
    const std::string letter(1, static_cast<char>('A' + choice.first));
    switch (script_.wayward ? pick(8) : 7) {
      case 0: keys += " " + small(letter) + "  \r"; break;
      case 1: keys += "\"" + small(letter) + "\"\r"; break;
      // Typed with Shift it arrives small: no krawl has that name.
      case 2: keys += letter + "\r" + small(letter) + "\r"; break;
      default: keys += small(letter) + "\r"; break;
    }
    if (script_.wayward && chance(5)) keys += "up\r";  // no such direction
    keys += small(dir.word) + "\r";
    type(keys);

    // The run, as the rules have it: on while the next square holds ore.
    auto& at = krawls_[choice.first];
    while (field_[at[0] + move.rowStep][at[1] + move.columnStep] == game::ORE_CODE) {
      field_[at[0]][at[1]] = game::VACATED_CODE;
      at[0] += move.rowStep;
      at[1] += move.columnStep;
      field_[at[0]][at[1]] = 'A' + choice.first;
      ++scores_[move.player - 1];
      ++squaresCollected_;
    }
    ++movesInGame_;
    ++movesPlayed_;
  }

  std::mt19937 random_;
  int gamesToPlay_;
  Script script_;
  int titleKeys_ = 0;
  const console::TextScreen* screen_ = nullptr;
  const game::GameState* state_ = nullptr;
  int gamesFinished_ = 0;
  long movesPlayed_ = 0;
  long squaresCollected_ = 0;
  long tonesSounded_ = 0;
  long ticksSinceAnswer_ = 0;

  bool fieldKnown_ = false;
  Field field_{};
  std::array<std::array<int, 2>, game::KRAWL_COUNT> krawls_{};
  std::array<int, game::MAX_PLAYERS> scores_{};
  int playerCount_ = 1;
  int movesInGame_ = 0;
};

}  // namespace fakes
