// Everything main() does: reads the options, builds the one instance of
// every service on the host chosen (the terminal or a window) and runs the
// game on them. Every way out comes back here, so the sound is cut
// off and the terminal put back in one place.
#pragma once

#include <functional>
#include <memory>

#include "console/host.h"
#include "game/game_state.h"

namespace app {

// A test build's way in between the host and the console services: given
// the host's key source and display and the game's state, it returns the
// key source the services are to read instead. The game itself has none.
using KeyHook = std::function<std::unique_ptr<console::KeySource>(console::KeySource& hostKeys,
                                                                  console::Display& display, game::GameState& state)>;

// Returns the program's exit status.
int launch(int argc, char** argv, const KeyHook& wrapKeys = nullptr);

}  // namespace app
