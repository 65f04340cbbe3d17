/*
 * Greets the players and, unless they decline, shows two pages of rules, each held until a key is
 * pressed. Most text simply follows the cursor, so an added or removed line shifts all that comes
 * after it on the page. The state is read just for the krawls' letters.
 */
#include "game/instructions.h"

#include "game/field.h"

namespace game {

namespace {

bool isYes(const Text& key) { return key == "Y" || key == "y"; }
bool isNo(const Text& key) { return key == "N" || key == "n"; }

const Text ORE = console::charText(ORE_CODE);

void showFirstPage(console::TextScreen& screen, console::Keyboard& keyboard, const GameState& state) {
  screen.clearScreen();
  screen.printLine();
  screen.printLine("KRAWLS ARE USED TO HUNT FOR MINERALS");
  screen.printLine("ON THE PLANET MERCURY.  THE HUMANS ON");
  screen.printLine("MERCURY PLAY THIS GAME WITH FOUR KRAWLS");
  screen.printLine("ON A FIELD WHICH CONTAINS VALUABLE ORE!");
  screen.printLine();
  screen.printText("THE VALUABLE ORE LOOKS LIKE THIS: ");
  screen.setColours(YELLOW);
  screen.printLine(ORE);
  screen.setColours(WHITE);
  screen.printLine();
  // These 40 characters fill the row exactly and leave the cursor in the phantom column; without
  // the field, the printLine after the answer ends this same row.
  screen.printText("DO YOU WANT TO SEE THE GAME BOARD (Y/N)?");
  // Any key but Y or y skips the picture. drawField clears the page and leaves the cursor on row
  // 13, so the remaining text follows below the field.
  if (isYes(keyboard.waitKey())) drawField(screen);
  screen.setColours(WHITE);
  screen.printLine();

  const auto letter = [&](int number) { return console::charText(state.krawl(number).symbol); };
  screen.printText("THE KRAWLS ARE  NAMED ");
  screen.printText(letter(1));
  screen.printText(", ");
  screen.printText(letter(2));
  screen.printText(", ");
  screen.printText(letter(3));
  screen.printText(" AND ");
  screen.printText(letter(4));
  screen.printLine(".");
  screen.printLine("GOING IN TURN, THE PLAYERS (UP TO 4)");
  screen.printLine("MOVE ANY KRAWL WHICH CAN COLLECT ORE.");
  screen.printText("YOU GET ONE POINT FOR EACH ");
  screen.setColours(YELLOW);
  screen.printText(ORE);
  screen.setColours(WHITE);
  screen.printLine(" (PIECE");
  screen.printLine("OF ORE) AND HIGH SCORE WINS.");
  screen.printLine("KRAWLS GO NORTH, SOUTH, EAST, WEST, OR");
  screen.printLine("DIAGONALLY, BUT ONLY IN A STRAIGHT LINE");
  screen.printLine("AND ONLY ONTO SQUARES WITH ORE.");
  screen.printLine();
  screen.printLine("ANY PLAYER MAY MOVE ANY KRAWL.");
  // With the field shown, this line and the next scroll one row each, taking the field from rows
  // 3-12 to 1-10; one more line would push ore off the top.
  screen.printLine();
  screen.printLine("PRESS ANY KEY TO CONTINUE.");
  keyboard.waitKey();
}

void showSecondPage(console::TextScreen& screen, console::Keyboard& keyboard) {
  screen.clearScreen();
  drawCompass(screen);
  screen.printLine();
  screen.printLine();
  screen.printLine("TO MOVE A KRAWL TYPE ITS SYMBOL AND");
  screen.printLine("DIRECTION TO GO (N,NE,E,SE,S,SW,W,NW).");
  screen.printLine();
  screen.printLine("THE KRAWL WILL GO THAT WAY UNTIL IT");
  screen.printLine("RUNS OUT OF ORE. ");
  screen.printLine();
  screen.printText("YOU GET ONE POINT FOR EACH ");
  screen.setColours(YELLOW);
  screen.printText(ORE);
  screen.printLine(".");
  screen.setColours(WHITE);
  screen.printLine();
  screen.printLine("PRESS ANY KEY TO CONTINUE.");
  keyboard.waitKey();
}

}  // namespace

void offerInstructions(console::TextScreen& screen, console::Keyboard& keyboard, const GameState& state) {
  // Set before the clear so that the blanks are white on black; that clear also wipes the previous
  // game's board.
  screen.setColours(WHITE, BLACK);
  screen.clearScreen();
  screen.moveCursor(5, 12);
  screen.printLine("WELCOME TO KRAWLS");
  screen.printLine();
  screen.printLine("   DO YOU WANT INSTRUCTIONS? (Y OR N)");
  // Only N or n declines; another key leads to the pages.
  if (isNo(keyboard.waitKey())) return;
  showFirstPage(screen, keyboard, state);
  showSecondPage(screen, keyboard);
}

}  // namespace game
