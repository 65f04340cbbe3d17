// One run of the game on the parts of a host: every way out of the game (the
// player's quit, a fatal error, a broken invariant, the library running out
// of memory) comes back here as the way the program ends, the sound cut off.
#pragma once

#include <functional>
#include <memory>

#include "console/host.h"
#include "console/program_end.h"
#include "game/game_state.h"

namespace app {

// A test build's way in between the host and the console services: given
// the host's key source and display and the game's state, it returns the
// key source the services are to read instead. The game itself has none.
using KeyHook = std::function<std::unique_ptr<console::KeySource>(console::KeySource& hostKeys,
                                                                  console::Display& display, game::GameState& state)>;

console::ProgramEnd play(console::Display& display, console::KeySource& keys, console::Waiter& waiter,
                         console::ToneOutput& tones, const console::WallClock& wallClock,
                         const KeyHook& wrapKeys = nullptr);

}  // namespace app
