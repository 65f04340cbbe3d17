#include "game/game_state.h"

#include "game/board_setup.h"
#include "game/end_of_game.h"
#include "game/instructions.h"
#include "game/move_entry.h"
#include "game/move_execution.h"
#include "game/registration.h"
#include "game/title.h"

namespace game {

void runProgram(Console& console, GameState& state) {
  showTitle(console.screen, console.keyboard);
  initialiseGameState(console, state);
  while (playGame(console, state) == EndTestResult::PlayAgain) {
  }
}

void initialiseGameState(Console& console, GameState& state) {
  console.keyboard.forceCapitals();
  for (int number = 1; number <= KRAWL_COUNT; ++number) state.krawl(number).symbol = 'A' + number - 1;
}

void setUpScreen(console::TextScreen& screen) {
  screen.setTextMode40();
  screen.setCursorVisible(false);
}

EndTestResult playGame(Console& console, GameState& state) {
  setUpScreen(console.screen);
  offerInstructions(console.screen, console.keyboard, state);
  registerPlayers(console, state);
  setUpBoard(console, state);
  state.currentPlayerNumber = 1;
  state.currentPlayerIndex = 0;
  for (;;) {
    const EndTestResult verdict = testEndOfGame(console.screen, console.keyboard, state);
    if (verdict != EndTestResult::Continue) return verdict;
    enterMove(console, state);
    executeMove(console, state);
    advanceTurn(state);
  }
}

void advanceTurn(GameState& state) {
  state.currentPlayerIndex = console::remainderOf(state.currentPlayerIndex + 1, state.playerCount);
  state.currentPlayerNumber = state.currentPlayerIndex + 1;
}

}  // namespace game
