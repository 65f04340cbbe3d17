/*
 * Lets the program call SDL2 by its ordinary function names while the library itself is opened
 * only at run time. A single table of functions is expanded three times: into a struct of
 * pointers, into the lookups that fill it, and into definitions of the SDL functions that pass
 * each call on. The first SDL call, or the first question whether SDL is there, opens the library,
 * and the result is kept for the rest of the run. Binding is all or nothing: if the library or one
 * listed function is not found, every pointer stays null and each forwarder returns its table
 * entry's failure value, or does nothing if it has no result.
 */
#include "platform/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace platform {
namespace {

// Each SDL function the platform calls, with what it returns while SDL2 is
// not there: its own failure value. F(result, name, parameters, arguments,
// failure) for a function with a result, V(name, parameters, arguments)
// for one without. SDL_GetTicks64 (2.0.18) is the newest; the tests call
// SDL_SetHintWithPriority and SDL_strlcpy.
#define KRAWLS_SDL_FUNCTIONS(F, V)                                                                           \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                                     \
  V(SDL_QuitSubSystem, (Uint32 flags), (flags))                                                              \
  F(const char*, SDL_GetError, (void), (), missingMessage())                                                 \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)                 \
  F(const char*, SDL_GetHint, (const char* name), (name), nullptr)                                           \
  F(SDL_bool, SDL_SetHintWithPriority, (const char* name, const char* value, SDL_HintPriority priority),     \
    (name, value, priority), SDL_FALSE)                                                                      \
  F(Uint64, SDL_GetTicks64, (void), (), 0)                                                                   \
  F(size_t, SDL_strlcpy, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen), 0)                 \
  /* the sound */                                                                                            \
  F(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                  \
    (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,               \
     int allowed_changes),                                                                                   \
    (device, iscapture, desired, obtained, allowed_changes), 0)                                              \
  V(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                    \
  V(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))                            \
  V(SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                     \
  V(SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                   \
  /* the window */                                                                                           \
  F(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)                                             \
  F(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect), -1)           \
  F(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),            \
    (title, x, y, w, h, flags), nullptr)                                                                     \
  V(SDL_DestroyWindow, (SDL_Window * window), (window))                                                      \
  F(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)                                          \
  F(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)                  \
  V(SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h))           \
  V(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))                                  \
  V(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))                                \
  F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)                            \
  F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info), SDL_FALSE)   \
  F(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), -1)                                       \
  F(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),           \
    (window, rects, numrects), -1)                                                                           \
  F(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,                                                        \
    (void* pixels, int width, int height, int depth, int pitch, Uint32 format),                              \
    (pixels, width, height, depth, pitch, format), nullptr)                                                  \
  V(SDL_FreeSurface, (SDL_Surface * surface), (surface))                                                     \
  F(int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)                                            \
  V(SDL_UnlockSurface, (SDL_Surface * surface), (surface))                                                   \
  F(int, SDL_SetSurfaceBlendMode, (SDL_Surface * surface, SDL_BlendMode blendMode), (surface, blendMode),    \
    -1)                                                                                                      \
  F(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color), -1)      \
  F(int, SDL_UpperBlit, (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),   \
    (src, srcrect, dst, dstrect), -1)                                                                        \
  F(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b), 0)   \
  F(int, SDL_ConvertPixels,                                                                                  \
    (int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format, void* dst, \
     int dst_pitch),                                                                                         \
    (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch), -1)                             \
  F(int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                                     \
  F(int, SDL_WaitEvent, (SDL_Event * event), (event), 0)                                                     \
  F(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)                        \
  F(int, SDL_PushEvent, (SDL_Event * event), (event), -1)                                                    \
  F(Uint32, SDL_RegisterEvents, (int numevents), (numevents), static_cast<Uint32>(-1))                       \
  F(Uint8, SDL_EventState, (Uint32 type, int state), (type, state), 0)                                       \
  V(SDL_StartTextInput, (void), ())

// Named in the table as SDL_GetError's failure value. The pointer and lookup expansions drop that
// argument, so it is evaluated only in the forwarder, at each call made while the pointer is null.
const char* missingMessage();

// The functions as found in the library: all of them, or none.
struct Functions {
// The type is taken from SDL's own header, so a pointer cannot drift from the declared signature
// or calling convention. The leading :: is needed because the member has the same name as the
// function, and decltype does not evaluate its operand, so nothing is called here.
#define KRAWLS_POINTER(result, name, ...) decltype(&::name) name = nullptr;
#define KRAWLS_VOID_POINTER(name, ...) decltype(&::name) name = nullptr;
  KRAWLS_SDL_FUNCTIONS(KRAWLS_POINTER, KRAWLS_VOID_POINTER)
#undef KRAWLS_POINTER
#undef KRAWLS_VOID_POINTER
};

// The outcome of the one attempt to open SDL. Either the functions are all set and both strings
// are empty, or the functions are all null and both strings say why.
struct Library {
  Functions functions;
  std::string missing;  // why not, when not
  std::string message;  // SDL_GetError's text meanwhile
};

// Kept apart from the Library object so that it can be read without causing the library to be
// opened.
std::atomic<bool> tried{false};

// Runs as the initialiser of the static in library(), so it must not call library(),
// sdlAvailable() or a forwarded SDL function: that would re-enter an initialisation still under
// way.
Library open() {
  // Set before the attempt, not after: a thread in sdlMissingReason() that sees true goes on to
  // library() and waits there for the outcome.
  tried.store(true);
  Library sdl;
  // Bound at once: a function that cannot be bound fails here, not in the
  // middle of a note on SDL's audio thread.
  void* handle = dlopen(SDL_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() clears the error it reports, so it is called once and its result kept. It may
    // return null, from which a std::string must not be built.
    const char* why = dlerror();
    sdl.missing = why != nullptr ? why : std::string(SDL_LIBRARY_NAME) + " cannot be opened";
  } else {
    // Filled on the side and copied to the result only when complete, so that no pointer into a
    // library closed again below can get out.
    Functions found;
    std::string lacking;
// Looking through the handle finds the library's own function, not the forwarder of the same name
// defined below. Only the first name not found is kept: were SDL_GetTicks64 and SDL_PollEvent both
// absent, the reason would name SDL_GetTicks64, which comes earlier in the table.
#define KRAWLS_RESOLVE(name)                                                   \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name));   \
  if (found.name == nullptr && lacking.empty()) lacking = #name;
// Entries with a result carry its type ahead of the name and the others do not; these two adapters
// reduce both shapes to the name alone.
#define KRAWLS_RESOLVE_RESULT(result, name, ...) KRAWLS_RESOLVE(name)
#define KRAWLS_RESOLVE_VOID(name, ...) KRAWLS_RESOLVE(name)
    KRAWLS_SDL_FUNCTIONS(KRAWLS_RESOLVE_RESULT, KRAWLS_RESOLVE_VOID)
#undef KRAWLS_RESOLVE
#undef KRAWLS_RESOLVE_RESULT
#undef KRAWLS_RESOLVE_VOID
    if (lacking.empty()) {
      // Never closed: SDL's threads and hooks may outlive any one device.
      sdl.functions = found;
    } else {
      dlclose(handle);
      sdl.missing = std::string(SDL_LIBRARY_NAME) + " has no " + lacking + " (SDL2 2.0.18 or newer is needed)";
    }
  }
  // An empty reason is the mark of success, so the message is made only on failure.
  if (!sdl.missing.empty()) sdl.message = "the SDL2 library is missing: " + sdl.missing;
  return sdl;
}

// The language runs the initialiser once even if several threads arrive together; the others wait
// until it is done. The object is const afterwards, so the forwarders read it from any thread
// without a lock.
const Library& library() {
  static const Library sdl = open();
  return sdl;
}

// The pointer refers to text inside the static object, which is not changed after it is made, so
// callers may keep it while the program runs but must not free it.
const char* missingMessage() { return library().message.c_str(); }

}  // namespace

// Opens the library if nothing has yet, so the first call may be slow.
bool sdlAvailable() { return library().missing.empty(); }

// Never opens the library itself. An empty answer therefore means either that SDL was found or
// that nothing has asked for it yet; sdlAvailable() tells the two apart.
std::string sdlMissingReason() { return tried.load() ? library().missing : std::string(); }

// --- the forwarders ---------------------------------------------------------------
// C functions, so these are the very SDL_... the headers declare.

#define KRAWLS_FORWARD(result, name, parameters, arguments, failure)    \
  extern "C" result SDLCALL name parameters {                           \
    const auto function = library().functions.name;          \
    return function != nullptr ? function arguments : failure;          \
  }
// With a null pointer the call does nothing, and output parameters are left alone:
// SDL_GetWindowSize then leaves the caller's w and h as they were.
#define KRAWLS_FORWARD_VOID(name, parameters, arguments)                \
  extern "C" void SDLCALL name parameters {                             \
    if (const auto function = library().functions.name) function arguments; \
  }
// A new SDL function needs only a table entry to get its pointer, lookup and forwarder. It also
// becomes a requirement: a library without it is turned down as a whole.
KRAWLS_SDL_FUNCTIONS(KRAWLS_FORWARD, KRAWLS_FORWARD_VOID)
#undef KRAWLS_FORWARD
#undef KRAWLS_FORWARD_VOID

}  // namespace platform
