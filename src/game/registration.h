// Before every game: how many players, and their names.
#pragma once

#include "game/game_state.h"

namespace game {

// Names longer than this would push the name line at move entry onto a
// second row and the score table's names past column 40.
inline constexpr int MAX_NAME_LENGTH = 16;

void registerPlayers(Console& services, GameState& state);

}  // namespace game
