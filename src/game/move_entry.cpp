#include "game/move_entry.h"

namespace game {

using console::compareText;
using console::Order;

namespace {

// The number of the krawl whose letter is `symbol`, or 0.
int krawlNamed(const GameState& state, const Text& symbol) {
  int found = 0;
  for (int number = 1; number <= KRAWL_COUNT; ++number) {
    if (found == 0 && compareText(symbol, console::charText(state.krawl(number).symbol)) == Order::Equal) {
      found = number;
    }
  }
  return found;
}

// Asks on the current row until the line input accepts an answer. A refused
// answer (an unquoted comma) would otherwise be asked again two rows further
// down and scroll the board away from where GameState has it: instead the
// message stands on row 23 and the question is asked again in place.
Text askInPlace(Console& services, const Text& prompt, int maxLength) {
  console::TextScreen& screen = services.screen;
  const int row = screen.cursorRow();
  bool refused = false;
  for (;;) {
    if (auto answer = services.lineInput.editLine(prompt, maxLength)) {
      if (refused) {
        const int afterRow = screen.cursorRow();
        const int afterColumn = screen.cursorColumn();
        screen.moveCursor(MESSAGE_ROW, 1);
        screen.printText(BLANK_LINE);
        screen.moveCursor(afterRow, afterColumn);
      }
      return *answer;
    }
    refused = true;
    screen.moveCursor(MESSAGE_ROW, 1);
    screen.printText("Redo from start");
    screen.moveCursor(row, 1);
    screen.printText(BLANK_LINE);
    screen.moveCursor(row, 1);
  }
}

}  // namespace

void enterMove(Console& services, GameState& state) {
  console::TextScreen& screen = services.screen;

  Text symbol;
  do {
    screen.moveCursor(NAME_ROW, 1);
    for (int i = 0; i < 3; ++i) screen.printLine(BLANK_LINE);
    screen.moveCursor(NAME_ROW, 1);
    screen.printText(state.currentPlayer().name);
    screen.printLine(", TYPE A KRAWL'S SYMBOL ");
    symbol = askInPlace(services, Text(SYMBOL_PROMPT), SYMBOL_MAX_LENGTH);
  } while (krawlNamed(state, symbol) == 0);

  for (;;) {
    screen.moveCursor(DIRECTION_ROW, 1);
    const Text typed = askInPlace(services, Text(DIRECTION_PROMPT), DIRECTION_MAX_LENGTH);
    const Direction* match = nullptr;
    for (const Direction& direction : DIRECTIONS) {
      if (match == nullptr && compareText(typed, direction.word) == Order::Equal) match = &direction;
    }
    if (match != nullptr) {
      state.rowStep = match->rowStep;
      state.columnStep = match->columnStep;
      break;
    }
  }

  state.chosenKrawl = krawlNamed(state, symbol);
}

}  // namespace game
