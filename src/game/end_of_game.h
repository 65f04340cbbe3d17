// Before every turn: can any krawl still collect ore? If not, the game is
// over and the players are asked whether to play again.
#pragma once

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "game/game_state.h"

namespace game {

EndTestResult testEndOfGame(console::TextScreen& screen, console::Keyboard& keyboard, const GameState& state);

}  // namespace game
