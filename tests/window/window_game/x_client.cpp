/*
 * Talks to an X server over one Xlib connection, so that a test can find a window by its title,
 * read its size, pixels and icon, and then move, close or destroy it. The id that findWindow gives
 * is what the other window calls take. Reads wait for the server's answer, while resize,
 * askToClose and destroy only send their request, so their effect may show up only in a later
 * read.
 */
#include "x_client.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

namespace x_client {
namespace {

::Display* dpy(void* display) { return static_cast<::Display*>(display); }

// A request that fails (a window gone, a picture read while it moves) is
// the test's to notice from what it gets back, not a reason to exit.
int ignoreError(::Display*, XErrorEvent*) { return 0; }

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::string& display) {
  ::Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return nullptr;
  // The handler holds for the whole process, not just this connection. Xlib's default one ends the
  // program on a failed request.
  XSetErrorHandler(ignoreError);
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<Connection>(new Connection(connection));
}

Connection::~Connection() { XCloseDisplay(dpy(display_)); }

std::optional<unsigned long> Connection::findWindow(const std::string& title) {
  // Among the root's children, or a level down inside a window manager's
  // frame.
  const auto search = [this, &title](::Window under, int depth, const auto& self) -> std::optional<unsigned long> {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::optional<unsigned long> found;
    if (XQueryTree(dpy(display_), under, &root, &parent, &children, &count) == 0) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes;
      // The title must match in full. IsViewable also needs every ancestor mapped, so a window
      // inside a hidden frame is passed over.
      if (XFetchName(dpy(display_), children[i], &name) != 0 && name && title == name &&
          XGetWindowAttributes(dpy(display_), children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
        found = children[i];
      }
      if (name) XFree(name);
      // The root is searched with depth 1 and its children with depth 0, so grandchildren are
      // compared but not entered. The lambda gets itself as an argument because it cannot name
      // itself.
      if (!found && depth > 0) found = self(children[i], depth - 1, self);
    }
    if (children) XFree(children);
    return found;
  };
  return search(DefaultRootWindow(dpy(display_)), 1, search);
}

std::optional<Connection::Size> Connection::sizeOf(unsigned long window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(dpy(display_), window, &attributes) == 0) return std::nullopt;
  return Size{attributes.width, attributes.height};
}

std::vector<std::uint32_t> Connection::pixelsOf(unsigned long window, Size size) {
  std::vector<std::uint32_t> pixels;
  XImage* image = XGetImage(dpy(display_), window, 0, 0, static_cast<unsigned>(size.width),
                            static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
  // A rectangle reaching outside the window makes the request fail, and the caller gets an empty
  // vector.
  if (!image) return pixels;
  pixels.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  for (int y = 0; y < size.height; ++y) {
    // XGetPixel sorts out the image's byte order. The mask drops what lies above the colour:
    // 0xff102030 becomes 0x102030.
    for (int x = 0; x < size.width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffff);
  }
  XDestroyImage(image);
  return pixels;
}

std::optional<Connection::Icon> Connection::iconOf(unsigned long window) {
  const Atom property = XInternAtom(dpy(display_), "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy(display_), window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  // Cardinals of format 32 come as longs: width, height, then the pixels
  // (the first of the sizes a window may give).
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  std::optional<Icon> icon;
  // The count is tested first because count - 2 is unsigned and would wrap below 2. A 16 by 16
  // icon needs 2 + 256 values.
  if (format == 32 && count >= 2 && count - 2 >= values[0] * values[1]) {
    icon = Icon{static_cast<int>(values[0]), static_cast<int>(values[1]), {}};
    for (unsigned long i = 0; i < values[0] * values[1]; ++i) icon->pixels.push_back(values[2 + i] & 0xffffffff);
  }
  XFree(data);
  return icon;
}

void Connection::resize(unsigned long window, Size size) {
  // To the screen's corner, so that all of it stays on the screen to be read.
  XMoveResizeWindow(dpy(display_), window, 0, 0, static_cast<unsigned>(size.width),
                    static_cast<unsigned>(size.height));
  XFlush(dpy(display_));
}

void Connection::askToClose(unsigned long window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(dpy(display_), "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(display_), "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With no event mask, the event goes to the client that created the window.
  XSendEvent(dpy(display_), window, False, NoEventMask, &close);
  XFlush(dpy(display_));
}

bool Connection::hasWindowManager() {
  const Atom owner = XInternAtom(dpy(display_), "WM_S0", False);
  return XGetSelectionOwner(dpy(display_), owner) != 0;
}

void Connection::destroy(unsigned long window) {
  XDestroyWindow(dpy(display_), window);
  XFlush(dpy(display_));
}

}  // namespace x_client
