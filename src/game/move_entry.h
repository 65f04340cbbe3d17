// Each turn: which krawl, and which way, typed on rows 20 to 22.
#pragma once

#include <array>

#include "game/game_state.h"

namespace game {

struct Direction {
  const char* word;
  int rowStep;
  int columnStep;
};

// In the order a typed direction is compared with them.
inline constexpr std::array<Direction, 8> DIRECTIONS{{
    {"N", -1, 0},
    {"NE", -1, +1},
    {"E", 0, +1},
    {"SE", +1, +1},
    {"S", +1, 0},
    {"SW", +1, -1},
    {"W", 0, -1},
    {"NW", -1, -1},
}};

inline constexpr int NAME_ROW = 20;
inline constexpr int SYMBOL_ROW = 21;
inline constexpr int DIRECTION_ROW = 22;

// Longest answers that keep the cursor on the answer's row, so nothing
// typed at move entry can scroll the board: "AND PRESS ENTER " leaves 23
// cells before column 40, the direction prompt 6.
inline constexpr int SYMBOL_MAX_LENGTH = 23;
inline constexpr int DIRECTION_MAX_LENGTH = 6;

// Asks until it has a krawl's letter and a direction word, and sets
// chosenKrawl, rowStep and columnStep.
void enterMove(Console& services, GameState& state);

}  // namespace game
