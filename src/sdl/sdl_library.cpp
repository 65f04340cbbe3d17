#include "sdl/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "sdl/sdl_functions.h"

namespace sdl {
namespace {

// The functions as found in the library: all of them, or none.
struct Functions {
#define KRAWLS_POINTER(result, name, ...) decltype(&::name) name = nullptr;
  KRAWLS_SDL_FUNCTIONS(KRAWLS_POINTER)
#undef KRAWLS_POINTER
};

struct Opened {
  void* handle = nullptr;  // set only when every function was found
  Functions functions;
  std::string missing;  // why not, when not
};

Opened openLibrary(const char* file) {
  Opened sdl;
  // Bound at once: a function that cannot be bound fails here, not in the
  // middle of a note on SDL's audio thread.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    sdl.missing = why != nullptr ? why : std::string(file) + " cannot be opened";
    return sdl;
  }
  Functions found;
  std::string lacking;
#define KRAWLS_RESOLVE(result, name, ...)                                                                        \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name));                                     \
  if (found.name == nullptr && lacking.empty()) lacking = #name;
  KRAWLS_SDL_FUNCTIONS(KRAWLS_RESOLVE)
#undef KRAWLS_RESOLVE
  if (!lacking.empty()) {
    dlclose(handle);
    sdl.missing = std::string(file) + " has no " + lacking + " (SDL2 2.0.18 or newer is needed)";
    return sdl;
  }
  sdl.handle = handle;
  sdl.functions = found;
  return sdl;
}

std::atomic<bool> tried{false};

// SDL2 for the rest of the run, opened by the first call; never closed, as
// SDL's threads and hooks may outlive any one device.
struct Library {
  Opened opened;
  std::string message;  // SDL_GetError's text while SDL2 is missing
};

const Library& library() {
  static const Library sdl = [] {
    tried.store(true);
    Library l{openLibrary(SDL_LIBRARY_NAME), {}};
    if (!l.opened.missing.empty()) l.message = "the SDL2 library is missing: " + l.opened.missing;
    return l;
  }();
  return sdl;
}

const char* missingMessage() { return library().message.c_str(); }

}  // namespace

bool sdlAvailable() { return library().opened.missing.empty(); }

std::string sdlMissingReason() { return tried.load() ? library().opened.missing : std::string(); }

std::string sdlLibraryProblem(const char* file) {
  const Opened opened = openLibrary(file);
  if (opened.handle != nullptr) dlclose(opened.handle);
  return opened.missing;
}

// --- the forwarders ---------------------------------------------------------------
// C functions, so these are the very SDL_... the headers declare.

#define KRAWLS_FORWARD(result, name, parameters, arguments, failure)                                             \
  extern "C" result SDLCALL name parameters {                                                                    \
    if (const auto function = library().opened.functions.name) return function arguments;                        \
    return failure;                                                                                              \
  }
KRAWLS_SDL_FUNCTIONS(KRAWLS_FORWARD)
#undef KRAWLS_FORWARD

}  // namespace sdl
