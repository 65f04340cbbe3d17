// The window as the X server itself has it, where SDL draws on X.
//
// SDL's idea of the window's size can be wrong after a change of mode:
// without a window manager a full-screen request changes nothing on the
// screen, yet SDL takes the window for the desktop's size. And Xlib ends
// the program with messages of its own (status 1) when the connection to the
// server breaks or the window is destroyed by another program; here those
// become a note the window's waits end the game with.
//
// Xlib's error handlers belong to the whole process: one window at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace platform {

class XWindow {
 public:
  // Nothing where the window is not on X. `onLoss` is called (from within
  // an SDL or Xlib call on the window's thread) when the window is lost,
  // to wake a wait that would otherwise not end.
  static std::unique_ptr<XWindow> attach(SDL_Window* window, void (*onLoss)(void*), void* context);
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
  // What took the window away, once something has; empty while it is there.
  std::string lost() const;

 private:
  XWindow(void* display, unsigned long window, std::string displayName);

  void* display_;
  unsigned long window_;
  std::string displayName_;
};

}  // namespace platform
