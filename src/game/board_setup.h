// A new board for every game: field, compass, four krawls placed from a
// clock-derived seed, and the score table.
#pragma once

#include "game/game_state.h"

namespace game {

inline constexpr int SCORE_TABLE_ROW = 14;  // the header; player p on row 14 + p
inline constexpr int SCORE_COLUMN = 5;

void setUpBoard(Console& services, GameState& state);
// Seeds the generator from the clock: the seconds' digits, then the minutes'.
void seedFromClock(console::Clock& clock, console::RandomSource& random);
// Puts the four krawls on ore cells drawn from the generator, in blue.
void placeKrawls(console::TextScreen& screen, console::RandomSource& random, GameState& state);
// The header and a row for each player at a score of 0. It sets every
// player's score to 0 as it draws: the game's design starts each board from
// nothing here, so a score set before the call does not survive it.
void drawScoreTable(console::TextScreen& screen, GameState& state);

}  // namespace game
