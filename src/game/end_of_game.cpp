#include "game/end_of_game.h"

#include "game/field.h"

namespace game {

EndTestResult testEndOfGame(console::TextScreen& screen, console::Keyboard& keyboard, const GameState& state) {
  bool over = true;
  // All 36 cells are read every time; a krawl's own cell holds its letter
  // and never counts.
  for (const Krawl& krawl : state.krawls) {
    for (int dc = -1; dc <= 1; ++dc) {
      for (int dr = -1; dr <= 1; ++dr) {
        if (screen.cellCodeAt(krawl.row + dr, krawl.column + dc) == ORE_CODE) over = false;
      }
    }
  }
  if (!over) return EndTestResult::Continue;

  screen.moveCursor(MESSAGE_ROW, FIELD_FIRST_COLUMN);
  screen.printLine("GAME IS OVER");
  screen.printLine("PLAY AGAIN? (Y OR N)");
  const Text answer = keyboard.waitKey();
  return answer == "Y" || answer == "y" ? EndTestResult::PlayAgain : EndTestResult::Quit;
}

}  // namespace game
