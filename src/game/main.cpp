// The game on the real platform: the launcher builds the host and the
// services and runs the game on them.
#include "game/launcher.h"

int main(int argc, char** argv) { return game::launch(argc, argv, game::runProgram); }
