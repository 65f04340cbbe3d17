#include "window/x_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace window {
namespace {

// Xlib's functions from the copy SDL has loaded: the game links no X
// library of its own.
struct Xlib {
  decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XSetIOErrorHandler) setIOErrorHandler = nullptr;
  decltype(&XDisplayString) displayString = nullptr;
};

std::optional<Xlib> loadXlib() {
  void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  Xlib x;
  x.getWindowAttributes = reinterpret_cast<decltype(x.getWindowAttributes)>(dlsym(handle, "XGetWindowAttributes"));
  x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(dlsym(handle, "XSetErrorHandler"));
  x.setIOErrorHandler = reinterpret_cast<decltype(x.setIOErrorHandler)>(dlsym(handle, "XSetIOErrorHandler"));
  x.displayString = reinterpret_cast<decltype(x.displayString)>(dlsym(handle, "XDisplayString"));
  // Kept loaded: the handlers set in it stay for the life of the process.
  if (!x.getWindowAttributes || !x.setErrorHandler || !x.setIOErrorHandler || !x.displayString) return std::nullopt;
  return x;
}

std::optional<Xlib> xlib;

std::atomic<bool> loss{false};  // the watched window destroyed
std::atomic<unsigned long> watched{0};

// The watched window gone (destroyed by another client): the game ends
// with a note. Other errors are a request that failed and changed nothing.
int onError(Display*, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watched.load()) {
    loss.store(true);
  }
  return 0;
}

// Xlib ends the program (status 1) once this returns, whatever it does:
// SDL holds more than one connection to the server, and a wait in SDL
// cannot be woken once they are gone. The line is ours instead of Xlib's.
int onIOError(Display* display) {
  std::fprintf(stderr, "krawls: the connection to the X display %s was lost\n", xlib->displayString(display));
  std::fflush(stderr);
  return 0;
}

}  // namespace

void XWindow::takeErrors() {
  if (xlib) return;
  xlib = loadXlib();
  if (!xlib) return;
  xlib->setErrorHandler(onError);
  xlib->setIOErrorHandler(onIOError);
}

std::unique_ptr<XWindow> XWindow::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!xlib || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  loss.store(false);
  watched.store(info.info.x11.window);
  return std::unique_ptr<XWindow>(new XWindow(info.info.x11.display, info.info.x11.window));
}

XWindow::XWindow(void* display, unsigned long window) : display_(display), window_(window) {}

XWindow::~XWindow() { watched.store(0); }

std::optional<XWindow::Size> XWindow::size() {
  if (loss.load()) return std::nullopt;
  XWindowAttributes attributes;
  if (xlib->getWindowAttributes(static_cast<Display*>(display_), window_, &attributes) == 0) return std::nullopt;
  return Size{attributes.width, attributes.height};
}

std::string XWindow::lost() const {
  return loss.load() ? "the window was destroyed by another program" : "";
}

}  // namespace window
