#include "platform/sdl_library.h"

namespace platform {

const char SDL_LIBRARY_NAME[] = "libSDL2-absent.so.0";

}  // namespace platform
