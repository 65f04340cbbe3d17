// The greeting and the two pages of rules offered before every game.
#pragma once

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "game/game_state.h"

namespace game {

void offerInstructions(console::TextScreen& screen, console::Keyboard& keyboard, const GameState& state);

}  // namespace game
