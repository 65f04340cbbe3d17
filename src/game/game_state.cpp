/*
 * Runs the program from the title to the last game. Each game prepares screen, players and board,
 * then repeats end test, move entry, execution and turn change until the test gives a verdict;
 * GameState carries the choices from step to step.
 */
#include "game/game_state.h"

#include "game/board_setup.h"
#include "game/end_of_game.h"
#include "game/instructions.h"
#include "game/move_entry.h"
#include "game/move_execution.h"
#include "game/registration.h"
#include "game/title.h"

namespace game {

void runProgram(Console& services, GameState& state) {
  showTitle(services.screen, services.keyboard);
  initialiseGameState(services, state);
  while (playGame(services, state) == EndTestResult::PlayAgain) {
  }
}

void initialiseGameState(Console& services, GameState& state) {
  services.keyboard.forceCapitals();
  // The letters must be set before the instructions print them and the board shows them; krawl 1
  // gets 65, krawl 4 gets 68.
  for (int number = 1; number <= KRAWL_COUNT; ++number) state.krawl(number).symbol = 'A' + number - 1;
}

void setUpScreen(console::TextScreen& screen) {
  screen.setTextMode40();
  screen.setCursorVisible(false);
}

EndTestResult playGame(Console& services, GameState& state) {
  setUpScreen(services.screen);
  offerInstructions(services.screen, services.keyboard, state);
  registerPlayers(services, state);
  setUpBoard(services, state);
  state.currentPlayerNumber = 1;
  state.currentPlayerIndex = 0;
  for (;;) {
    const EndTestResult verdict = testEndOfGame(services.screen, services.keyboard, state);
    if (verdict != EndTestResult::Continue) return verdict;
    enterMove(services, state);
    executeMove(services, state);
    advanceTurn(state);
  }
}

void advanceTurn(GameState& state) {
  // With 3 players, index 2 becomes 0 and the number 1, so the turn wraps around.
  state.currentPlayerIndex = console::remainderOf(state.currentPlayerIndex + 1, state.playerCount);
  state.currentPlayerNumber = state.currentPlayerIndex + 1;
}

}  // namespace game
