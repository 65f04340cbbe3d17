// The window as the X server itself has it, where SDL draws on X.
//
// SDL's idea of the window's size can be wrong after a change of mode:
// without a window manager a full-screen request changes nothing on the
// screen, yet SDL takes the window for the desktop's size. And where Xlib
// would end the program with its own messages, the game says in one line of
// its own what happened: the window destroyed by another program ends the
// game through its waits (status 1); the connection to the server lost ends
// it at once (status 1), since Xlib exits once it has reported that.
//
// Xlib's error handlers belong to the whole process: one window at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace window {

class XWindow {
 public:
  // Before SDL's video starts: Xlib's errors become the game's own for the
  // rest of the process. SDL puts back at its end the handlers it found at
  // its start, so these must be there first.
  static void takeErrors();
  // Nothing where the window is not on X.
  static std::unique_ptr<XWindow> attach(SDL_Window* window);
  ~XWindow();
  XWindow(const XWindow&) = delete;
  XWindow& operator=(const XWindow&) = delete;

  struct Size {
    int width = 0;
    int height = 0;
  };
  // The window's size as the server has it (a round trip); nothing once the
  // window or the connection is gone.
  std::optional<Size> size();
  // Why the window is gone, once another program has destroyed it; empty
  // while it is there.
  std::string lost() const;

 private:
  XWindow(void* display, unsigned long window);

  void* display_;
  unsigned long window_;
};

}  // namespace window
