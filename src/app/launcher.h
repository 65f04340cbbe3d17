// Everything main() does: reads the options, builds the one instance of
// every service on the host chosen (the terminal or a window) and runs the
// game's body on them. Every way out comes back here, so the sound is cut
// off and the terminal put back in one place.
#pragma once

#include "console/services.h"
#include "game/game_state.h"

namespace app {

using ProgramBody = void (*)(console::Console&, game::GameState&);

// Returns the program's exit status. `body` is runProgram in the game; a
// test build passes its own to cause faults the game itself never has.
int launch(int argc, char** argv, ProgramBody body);

}  // namespace app
