/*
 * Builds the board by drawing it, since the screen cells are the record of where ore lies. The
 * order matters: krawls are placed by looking for ore on the screen, so the field must be drawn
 * and the generator seeded before them.
 */
#include "game/board_setup.h"

#include "game/field.h"

namespace game {

void setUpBoard(Console& services, GameState& state) {
  drawField(services.screen);
  drawCompass(services.screen);
  services.screen.setColours(BLUE);
  seedFromClock(services.clock, services.random);
  placeKrawls(services.screen, services.random, state);
  services.screen.setColours(WHITE);
  drawScoreTable(services.screen, state);
}

void seedFromClock(console::Clock& clock, console::RandomSource& random) {
  // Two readings: the seconds from the first, the minutes from the second.
  const Text seconds = console::midText(clock.timeOfDayText(), 7, 2);
  const Text minutes = console::midText(clock.timeOfDayText(), 4, 2);
  // A clock text of 12:34:56 gives "5634", hence the seed 5634.
  random.seed(console::textValue(console::joinText(seconds, minutes)));
}

void placeKrawls(console::TextScreen& screen, console::RandomSource& random, GameState& state) {
  for (Krawl& krawl : state.krawls) {
    // A draw that lands on a krawl placed before is thrown away whole.
    do {
      // The column is drawn before the row: a draw of 0.5 gives column 7 + 5 = 12, and another
      // gives row 5 + 3 = 8.
      krawl.column = console::floorOfProduct(random.nextUniform(), FIELD_COLUMNS) + FIELD_FIRST_COLUMN;
      krawl.row = console::floorOfProduct(random.nextUniform(), FIELD_ROWS) + FIELD_FIRST_ROW;
    } while (screen.cellCodeAt(krawl.row, krawl.column) != ORE_CODE);
    // The letter replaces the ore, which is what makes a later krawl reject this cell.
    screen.moveCursor(krawl.row, krawl.column);
    screen.printLine(console::charText(krawl.symbol));
  }
}

void drawScoreTable(console::TextScreen& screen, GameState& state) {
  screen.moveCursor(SCORE_TABLE_ROW, SCORE_COLUMN);
  screen.printLine("SCORE     PLAYER'S NAME");
  for (int number = 1; number <= state.playerCount; ++number) {
    Player& player = state.player(number);
    player.score = 0;
    screen.moveCursor(SCORE_TABLE_ROW + number, SCORE_COLUMN);
    screen.printNumberToZone(player.score);
    screen.printLine(player.name);
  }
}

}  // namespace game
