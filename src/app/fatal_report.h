// The report of a fatal error, as the game's run gives it on every host.
#pragma once

#include "console/keyboard.h"
#include "console/program_end.h"
#include "console/text_screen.h"

namespace app {

// Shows the report of a fatal error from a new row, waits for one key and
// returns how the program then ends (status 1, the report for stderr).
console::ProgramEnd reportFatalError(console::TextScreen& screen, console::Keyboard& keyboard,
                                     const console::FatalError& error);

}  // namespace app
