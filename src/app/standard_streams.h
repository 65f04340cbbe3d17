// Standard input, output and error as the rest of the program assumes them:
// open. A descriptor the parent left closed would otherwise be the next one
// opened (the terminal's own, say), and whatever is meant for that stream
// (a library's messages on stderr, silenced by pointing descriptor 2 at
// /dev/null for a while) would reach it instead.
#pragma once

namespace app {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed. Called
// first thing, before anything else is opened.
void openMissingStandardStreams();

}  // namespace app
