// Everything main() does: reads the options, builds the one instance of
// every service on the host chosen (the terminal or a window) and runs the
// game on them. Every way out comes back here, so the sound is cut
// off and the terminal put back in one place.
#pragma once

#include "app/play.h"

namespace app {

// Returns the program's exit status.
int launch(int argc, char** argv, const KeyHook& wrapKeys = nullptr);

}  // namespace app
