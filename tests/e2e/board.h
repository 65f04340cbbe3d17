// The game's board as the players see it on the terminal, and what a move
// does to it: the tests read the board off the screen, choose their moves
// from it and foretell the board and the scores that the game must show.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.h"
#include "support/game_questions.h"

namespace e2e {

inline constexpr int FIELD_TOP = 3;
inline constexpr int FIELD_BOTTOM = 12;
inline constexpr int FIELD_LEFT = 5;
inline constexpr int FIELD_RIGHT = 19;
inline constexpr int ORE = 254;

struct Direction {
  const char* word;
  int rowStep;
  int columnStep;
};

inline constexpr std::array<Direction, 8> DIRECTIONS = {{
    {"N", -1, 0}, {"NE", -1, 1}, {"E", 0, 1}, {"SE", 1, 1},
    {"S", 1, 0}, {"SW", 1, -1}, {"W", 0, -1}, {"NW", -1, -1},
}};

struct Move {
  int krawl = 0;      // 0 for A .. 3 for D
  int direction = 0;  // index into DIRECTIONS
};

struct Square {
  int row = 0;
  int column = 0;
  friend bool operator==(const Square&, const Square&) = default;
};

class Board {
 public:
  // The field as the screen shows it, `rowShift` rows higher than during
  // play (1 after the end-of-game scroll). Nothing when a cell holds
  // anything but ore in yellow, a blank, or a krawl's letter in blue, or
  // when a letter is missing or doubled; `problem` then says what.
  static std::optional<Board> read(const PtySession& screen, int rowShift = 0, std::string* problem = nullptr);

  bool oreAt(int row, int column) const;
  Square krawl(int k) const { return krawls_[static_cast<std::size_t>(k)]; }
  int oreLeft() const;
  // Squares the move would collect.
  int runLength(Move move) const;
  // Carries the move out; returns the squares collected.
  int apply(Move move);
  std::vector<Move> movesThatCollect() const;
  // No krawl has ore among its eight neighbours.
  bool over() const { return movesThatCollect().empty(); }
  std::string describe() const;

  friend bool operator==(const Board&, const Board&) = default;

 private:
  std::array<std::array<bool, FIELD_RIGHT - FIELD_LEFT + 1>, FIELD_BOTTOM - FIELD_TOP + 1> ore_{};
  std::array<Square, 4> krawls_{};
};

// Legal moves that end the game after few squares (a short beam search), so
// a whole game costs the least time at the game's pace of one square per
// note; the first move of the result is the one to play.
std::vector<Move> planShortGame(const Board& start);

// --- driving the game -------------------------------------------------------

// The game forces capitals by swapping the case of letters, so a terminal
// that sends small letters types capitals.
std::string keysFor(std::string_view capitals);

// Waits for the title, presses a key and waits for the instructions
// question. Keys typed before the game forces capitals keep their case, so
// the keys for the questions after it are sent only once it is asked.
testing::AssertionResult passTitle(PtySession& session);

// The keys from the instructions question to the first symbol prompt: no
// instructions, the number of players confirmed, the names.
std::string keysToFirstMove(const std::vector<std::string>& names);

// From the start to the first player's symbol prompt, nothing typed yet.
testing::AssertionResult reachSymbolPrompt(PtySession& session, const std::vector<std::string>& names = {"ANN"});

// Where a way out is taken: at the title's key wait (the cursor hidden), in
// the symbol's line with some text typed (the line editor's cursor out), or
// while a krawl runs (the notes' waits), after its second square and with
// more to come.
enum class Moment { Title, LineInput, KrawlRun };

// Brings the game to the moment and makes sure the terminal is the game's
// there: raw keys, the alternate screen, the cursor as the game sets it.
testing::AssertionResult reach(PtySession& session, Moment moment, std::string_view typed = "A");

// The keys that make a move: the symbol, Enter, the direction, Enter.
std::string keysForMove(Move move);

// The move whose run is the longest on the board (the first of equals).
Move longestRun(const Board& board);

// Where the krawl that `move` moves stands after `squares` of its run.
Square afterSquares(const Board& board, Move move, int squares);

// How far the krawl that `move` moves on `board` has run as the screen
// shows it: 0 to the run's length, or -1 when its letter is off the path.
// A test may see the run only now and then (two squares' frames can come
// in one read), so it waits for "at least so far".
int squaresRun(const PtySession& screen, const Board& board, Move move);

// The question the screen asks, as a player reads it.
support::Question questionShown(const PtySession& screen);

// The symbol prompt of a new move entry for `name`, with nothing typed yet.
bool symbolPromptShown(const PtySession& screen, std::string_view name);

// "GAME IS OVER" and the replay question, after the scroll.
bool replayQuestionShown(const PtySession& screen);

// Player `player`'s (1-based) score as the score table shows it; -1 when
// the row holds no number there.
int scoreShown(const PtySession& screen, int player, int rowShift = 0);

// Plays the game on the screen to its end, each player in turn, with moves
// chosen from the board read off the screen, and checks after every move
// the board and the scores that the game shows against the squares that
// the move must have collected. Returns each player's squares.
std::vector<int> playToTheEnd(PtySession& session, const std::vector<std::string>& names);

// At "Hit any key to return to system": keeps pressing a key until the
// game takes it (keys typed during the short pause before that last wait
// are thrown away); the wait status, or nothing when it never ends.
std::optional<int> pressKeysUntilTheEnd(PtySession& session);

// The row's text without the blanks at its end.
std::string trimmedRow(const PtySession& screen, int row);

}  // namespace e2e
