// One run of the game on the parts of a host: every way out of the game (the
// player's quit, a fatal error, the library running out of memory) comes
// back here as the way the program ends, with the sound cut off.
#pragma once

#include "console/host.h"
#include "console/program_end.h"
#include "console/services.h"
#include "game/game_state.h"

namespace app {

using ProgramBody = void (*)(console::Console&, game::GameState&);

console::ProgramEnd play(ProgramBody body, console::Display& display, console::KeySource& keys,
                         console::Waiter& waiter, console::ToneOutput& tones, const console::WallClock& wallClock);

}  // namespace app
