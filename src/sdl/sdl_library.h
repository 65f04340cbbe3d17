// SDL2 opened at run time instead of linked. The game in a terminal needs
// none of it, and linked it would be loaded at every start with the dozens
// of libraries it brings (X11, Wayland, PulseAudio, D-Bus), and the package
// could not install without them. So the sound opens it at its first note
// and the window at its start, once a run: it stays open after that.
//
// The SDL functions the platform calls are defined in sdl_library.cpp as
// forwarders to the library's own, so the calls read as plain SDL. Until the
// library is open, and where it cannot be, each forwarder fails the way the
// function itself reports a failure (SDL_InitSubSystem returns -1, a window
// is null), and SDL_GetError says why. A library that lacks any one of the
// functions counts as no library. A new SDL call needs a line of its own in
// that list (the link fails without one), and a function newer than the
// list's newest raises the version the package recommends.
#pragma once

#include <string>

namespace sdl {

// The file dlopen asks for; its own translation unit, so that a test build
// can ask for one that does not exist.
extern const char SDL_LIBRARY_NAME[];
// The Debian package that holds it, for the messages.
inline constexpr char SDL_PACKAGE[] = "libsdl2-2.0-0";

// Opens SDL2 if nothing has tried yet (any thread; the first caller waits
// for the load); true if every function the platform calls was found.
bool sdlAvailable();

// Why SDL2 could not be opened, once a try has failed; empty while nothing
// has tried, and when it opened.
std::string sdlMissingReason();

// What opening `file` as SDL2 would find, without keeping it open: empty
// when every function is there, else why it would count as no library.
std::string sdlLibraryProblem(const char* file);

}  // namespace sdl
