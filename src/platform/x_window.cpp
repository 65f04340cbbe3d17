#include "platform/x_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace platform {
namespace {

// Xlib's functions from the copy SDL has loaded: the game links no X
// library of its own.
struct Xlib {
  decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XSetIOErrorHandler) setIOErrorHandler = nullptr;
  decltype(&XSetIOErrorExitHandler) setIOErrorExitHandler = nullptr;  // libX11 1.7 and newer
  decltype(&XDisplayString) displayString = nullptr;
};

std::optional<Xlib> loadXlib() {
  void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return std::nullopt;
  Xlib x;
  x.getWindowAttributes = reinterpret_cast<decltype(x.getWindowAttributes)>(dlsym(handle, "XGetWindowAttributes"));
  x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(dlsym(handle, "XSetErrorHandler"));
  x.setIOErrorHandler = reinterpret_cast<decltype(x.setIOErrorHandler)>(dlsym(handle, "XSetIOErrorHandler"));
  x.setIOErrorExitHandler =
      reinterpret_cast<decltype(x.setIOErrorExitHandler)>(dlsym(handle, "XSetIOErrorExitHandler"));
  x.displayString = reinterpret_cast<decltype(x.displayString)>(dlsym(handle, "XDisplayString"));
  dlclose(handle);  // SDL keeps it loaded while its video is up
  if (!x.getWindowAttributes || !x.setErrorHandler || !x.setIOErrorHandler || !x.displayString) return std::nullopt;
  return x;
}

std::optional<Xlib> xlib;

enum class Loss { Intact, ConnectionLost, WindowDestroyed };
std::atomic<Loss> loss{Loss::Intact};
std::atomic<unsigned long> watched{0};
void (*lossCallback)(void*) = nullptr;
void* lossContext = nullptr;
XErrorHandler previousError = nullptr;
XIOErrorHandler previousIOError = nullptr;

// The watched window gone (destroyed by another client): the game ends
// with a note. Other errors are a request that failed and changed nothing.
int onError(Display*, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watched.load()) {
    loss.store(Loss::WindowDestroyed);
    if (lossCallback) lossCallback(lossContext);
  }
  return 0;
}

// Instead of Xlib's message; the exit handler below keeps it from exiting.
int onIOError(Display*) {
  if (loss.exchange(Loss::ConnectionLost) != Loss::ConnectionLost && lossCallback) lossCallback(lossContext);
  return 0;
}

// Returning leaves the connection unusable (every later call fails at
// once) instead of ending the program.
void onIOErrorExit(Display*, void*) { loss.store(Loss::ConnectionLost); }

}  // namespace

std::unique_ptr<XWindow> XWindow::attach(SDL_Window* window, void (*onLoss)(void*), void* context) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (!xlib) xlib = loadXlib();
  if (!xlib) return nullptr;
  loss.store(Loss::Intact);
  watched.store(info.info.x11.window);
  lossCallback = onLoss;
  lossContext = context;
  previousError = xlib->setErrorHandler(onError);
  // Without the exit handler Xlib would exit however the handler returns.
  if (xlib->setIOErrorExitHandler) {
    previousIOError = xlib->setIOErrorHandler(onIOError);
    xlib->setIOErrorExitHandler(info.info.x11.display, onIOErrorExit, nullptr);
  }
  const char* name = xlib->displayString(info.info.x11.display);
  return std::unique_ptr<XWindow>(new XWindow(info.info.x11.display, info.info.x11.window, name ? name : ""));
}

XWindow::XWindow(void* display, unsigned long window, std::string displayName)
    : display_(display), window_(window), displayName_(std::move(displayName)) {}

XWindow::~XWindow() {
  xlib->setErrorHandler(previousError);
  if (xlib->setIOErrorExitHandler) xlib->setIOErrorHandler(previousIOError);
  watched.store(0);
  lossCallback = nullptr;
}

std::optional<XWindow::Size> XWindow::size() {
  if (loss.load() != Loss::Intact) return std::nullopt;
  XWindowAttributes attributes;
  if (xlib->getWindowAttributes(static_cast<Display*>(display_), window_, &attributes) == 0) return std::nullopt;
  return Size{attributes.width, attributes.height};
}

std::string XWindow::lost() const {
  switch (loss.load()) {
    case Loss::ConnectionLost: return "the connection to the X display " + displayName_ + " was lost";
    case Loss::WindowDestroyed: return "the window was destroyed by another program";
    case Loss::Intact: break;
  }
  return "";
}

}  // namespace platform
