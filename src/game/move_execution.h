// A krawl's run over the ore, one square per note.
#pragma once

#include "game/game_state.h"

namespace game {

// The note of every square collected: octave 1, tempo 200, G.
inline constexpr int NOTE_OCTAVE = 1;
inline constexpr int NOTE_TEMPO = 200;
inline constexpr char NOTE_PITCH = 'G';

// Runs the chosen krawl while the next cell in its direction holds ore;
// every square scores a point for the player whose turn it is.
void executeMove(Console& services, GameState& state);

}  // namespace game
