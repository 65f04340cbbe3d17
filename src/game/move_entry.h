// Each turn: which krawl, and which way, typed on rows 20 to 22.
#pragma once

#include <array>
#include <string_view>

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

// The questions of a move, each on a row of its own.
inline constexpr std::string_view SYMBOL_PROMPT = "AND PRESS ENTER ";
inline constexpr std::string_view DIRECTION_PROMPT = "TYPE A DIRECTION AND PRESS ENTER ";

// Longest answers that keep the cursor on the answer's row, so nothing
// typed at move entry can scroll the board: the cells a prompt leaves
// before the row's last column (23 after the symbol's, 6 after the
// direction's).
inline constexpr int answerRoom(std::string_view prompt) {
  return console::SCREEN_COLUMNS - 1 - static_cast<int>(prompt.size());
}
inline constexpr int SYMBOL_MAX_LENGTH = answerRoom(SYMBOL_PROMPT);
inline constexpr int DIRECTION_MAX_LENGTH = answerRoom(DIRECTION_PROMPT);

// Asks until it has a krawl's letter and a direction word, and sets
// chosenKrawl, rowStep and columnStep.
void enterMove(Console& services, GameState& state);

}  // namespace game
