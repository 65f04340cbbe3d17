// The state of a game that is not on the screen, and the flow of a run.
//
// The board itself lives in the text screen's cells: moves and the end test
// read it back with cellCodeAt. GameState only mirrors where the krawls stand.
#pragma once

#include <array>

#include "console/program_end.h"
#include "console/services.h"
#include "console/text.h"
#include "console/text_screen.h"

namespace game {

using console::Console;
using console::Text;

inline constexpr int ORE_CODE = 254;
inline constexpr int VACATED_CODE = 0;
inline constexpr int KRAWL_COUNT = 4;
inline constexpr int MAX_PLAYERS = 4;
inline const Text BLANK_LINE(39, ' ');

// The row of the game's messages under the board: "Redo from start", the
// end of the game.
inline constexpr int MESSAGE_ROW = 23;

// The game's colours: white, yellow and blue on black.
inline constexpr int WHITE = 7;
inline constexpr int YELLOW = 14;
inline constexpr int BLUE = 1;
inline constexpr int BLACK = 0;

struct Krawl {
  int symbol = 0;  // 65..68, "A" to "D"
  int row = 0;     // 3..12
  int column = 0;  // 5..19
};

struct Player {
  Text name;
  int score = 0;
};

enum class EndTestResult { Continue, PlayAgain, Quit };

// The game's numbers are whole numbers that single precision holds exactly
// (the largest is a score of 146), so they are kept as int.
struct GameState {
  std::array<Krawl, KRAWL_COUNT> krawls{};    // krawl number n is krawls[n - 1]
  std::array<Player, MAX_PLAYERS> players{};  // player number p is players[p - 1]
  int playerCount = 1;
  int currentPlayerNumber = 1;
  int currentPlayerIndex = 0;
  int chosenKrawl = 1;
  int rowStep = 0;
  int columnStep = 0;

  // A number outside 1..4 is a broken precondition, reported and ended like
  // every other one rather than escaping as an exception nothing handles.
  Krawl& krawl(int number) { return krawls[checkedIndex(number, KRAWL_COUNT, "krawl")]; }
  const Krawl& krawl(int number) const { return krawls[checkedIndex(number, KRAWL_COUNT, "krawl")]; }
  Player& player(int number) { return players[checkedIndex(number, MAX_PLAYERS, "player")]; }
  const Player& player(int number) const { return players[checkedIndex(number, MAX_PLAYERS, "player")]; }
  Player& currentPlayer() { return player(currentPlayerNumber); }

 private:
  static std::size_t checkedIndex(int number, int count, const char* place) {
    if (number < 1 || number > count) throw console::FatalError{"Subscript out of range", place};
    return static_cast<std::size_t>(number - 1);
  }
};

// The whole run: the title once, the initialisation, then games for as
// long as the players ask for another.
void runProgram(Console& services, GameState& state);
void initialiseGameState(Console& services, GameState& state);
void setUpScreen(console::TextScreen& screen);
EndTestResult playGame(Console& services, GameState& state);
void advanceTurn(GameState& state);

}  // namespace game
