#include "sdl/sdl_library.h"

namespace sdl {

// The name of the library's run-time file, which every SDL2 2.x has.
const char SDL_LIBRARY_NAME[] = "libSDL2-2.0.so.0";

}  // namespace sdl
