/*
 * Asks at the keyboard how many will play, then takes one name per player. The count is stored in
 * the game state first, because the loop over the names runs up to it. Each name goes straight
 * into its player's record and is read back from there for the welcome.
 */
#include "game/registration.h"

namespace game {

using console::compareText;
using console::Order;

namespace {

// Every key text is one character, or two beginning with code 0, so only
// the digit keys 1 to 4 lie in this range.
bool isPlayerCount(const Text& key) {
  return compareText(key, "1") != Order::Less && compareText(key, "4") != Order::Greater;
}

int askPlayerCount(console::TextScreen& screen, console::Keyboard& keyboard) {
  for (;;) {
    screen.printLine("HOW MANY PLAYERS? (1 TO 4)");
    Text key = keyboard.waitKey();
    while (!isPlayerCount(key)) {
      screen.printLine("PLEASE TYPE 1,2,3, OR 4");
      key = keyboard.waitKey();
    }
    // The checks above leave only the digits 1 to 4 here, so '3' (code 51) less '0' (code 48)
    // gives 3.
    const int count = static_cast<unsigned char>(key[0]) - '0';
    screen.printNumber(count);
    screen.printLine("PLAYERS, RIGHT? (Y OR N)");
    const Text answer = keyboard.waitKey();
    // Only N or n asks again, from the first question; another key counts as yes.
    if (answer != "N" && answer != "n") return count;
  }
}

}  // namespace

void registerPlayers(Console& services, GameState& state) {
  console::TextScreen& screen = services.screen;
  screen.clearScreen();
  state.playerCount = askPlayerCount(screen, services.keyboard);
  screen.printLine("NOW, ENTER THE NAMES OF THE PLAYERS.");
  for (int number = 1; number <= state.playerCount; ++number) {
    screen.printText("TYPE THE NAME FOR PLAYER ");
    screen.printNumber(number);
    screen.printLine(" AND PRESS ENTER KEY.");
    Player& player = state.player(number);
    player.name = services.lineInput.inputLine("", MAX_NAME_LENGTH);
    screen.printText("WELCOME ");
    screen.printText(player.name);
    screen.printLine("!");
  }
}

}  // namespace game
