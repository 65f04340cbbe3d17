/*
 * Draws the fixed parts of the board through the screen's cursor. Drawing the field also refills
 * it, because ore exists only as cells on the screen.
 */
#include "game/field.h"

#include "game/game_state.h"

namespace game {

using console::charText;

void drawField(console::TextScreen& screen) {
  screen.clearScreen();
  screen.setColours(YELLOW, BLACK, BLACK);
  Text fieldRow = charText(ORE_CODE);
  // The row starts with one ore, so the loop stops short of the last column: 1 + 14 makes the 15
  // of columns 5 to 19.
  for (int column = FIELD_FIRST_COLUMN; column < FIELD_LAST_COLUMN; ++column) fieldRow = console::joinText(fieldRow, charText(ORE_CODE));
  for (int row = FIELD_FIRST_ROW; row <= FIELD_LAST_ROW; ++row) {
    screen.moveCursor(row, FIELD_FIRST_COLUMN);
    screen.printLine(fieldRow);
  }
}

void drawCompass(console::TextScreen& screen) {
  const Text horizontal = charText(196);
  const Text vertical = charText(179);
  const Text cross = charText(197);
  const Text backslash = charText(92);
  const auto at = [&](int rowOffset, int columnOffset) {
    screen.moveCursor(COMPASS_ROW + rowOffset, COMPASS_COLUMN + columnOffset);
  };

  at(0, -3);
  screen.printText("W");
  screen.printText(horizontal);
  screen.printText(horizontal);
  screen.printText(cross);
  screen.printText(horizontal);
  screen.printText(horizontal);
  screen.printLine("E");
  at(-3, 0);
  screen.printLine("N");
  at(-2, -3);
  // The space fills column 29, so the vertical line falls in column 30, under the N.
  screen.printText("NW ");
  screen.printText(vertical);
  screen.printLine(" NE");
  at(+2, -3);
  screen.printText("SW ");
  screen.printText(vertical);
  screen.printLine(" SE");
  at(-1, -1);
  screen.printText(backslash);
  screen.printText(vertical);
  screen.printLine("/");
  at(+1, -1);
  screen.printText("/");
  screen.printText(vertical);
  screen.printLine(backslash);
  at(+3, 0);
  // Printed on row 11, this leaves the cursor at row 12, column 1, where the second instructions
  // page goes on.
  screen.printLine("S");
}

}  // namespace game
