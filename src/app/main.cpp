// The game on the real platform: the launcher builds the host and the
// services and runs the game on them.
#include "app/launcher.h"

int main(int argc, char** argv) { return app::launch(argc, argv); }
