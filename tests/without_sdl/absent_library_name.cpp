/*
 * Defines the SDL library name as one meant to be absent.
 */
#include "sdl/sdl_library.h"

namespace sdl {

const char SDL_LIBRARY_NAME[] = "libSDL2-absent.so.0";

}  // namespace sdl
