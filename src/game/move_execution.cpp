#include "game/move_execution.h"

#include "game/board_setup.h"

namespace game {

void executeMove(Console& services, GameState& state) {
  console::TextScreen& screen = services.screen;
  Krawl& krawl = state.krawl(state.chosenKrawl);
  // Only the screen decides: a vacated square, another krawl and the blank
  // ring around the field all read as something other than ore.
  while (screen.cellCodeAt(krawl.row + state.rowStep, krawl.column + state.columnStep) == ORE_CODE) {
    screen.moveCursor(krawl.row, krawl.column);
    screen.printLine(console::charText(VACATED_CODE));
    krawl.row += state.rowStep;
    krawl.column += state.columnStep;

    Player& player = state.currentPlayer();
    player.score += 1;
    screen.moveCursor(SCORE_TABLE_ROW + state.currentPlayerNumber, SCORE_COLUMN);
    screen.printNumberLine(player.score);

    screen.moveCursor(krawl.row, krawl.column);
    screen.setColours(BLUE);
    screen.printLine(console::charText(krawl.symbol));
    screen.setColours(WHITE);

    services.speaker.playNote(NOTE_OCTAVE, NOTE_TEMPO, NOTE_PITCH);
  }
}

}  // namespace game
