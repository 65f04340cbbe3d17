// The few calls of the X protocol the window tests need, kept apart so that
// X's macros (KeyPress, None, Status...) meet no other header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace x_client {

class Connection {
 public:
  // Nothing when the server cannot be reached.
  static std::unique_ptr<Connection> open(const std::string& display);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The mapped top-level window with this title.
  std::optional<unsigned long> findWindow(const std::string& title);
  struct Size {
    int width = 0;
    int height = 0;
  };
  std::optional<Size> sizeOf(unsigned long window);
  // The window's pixels as 0xRRGGBB, row by row.
  std::vector<std::uint32_t> pixelsOf(unsigned long window, Size size);
  // The icon the window gives the desktop (_NET_WM_ICON): its size and
  // pixels as 0xAARRGGBB, row by row; nothing when it has none.
  struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  std::optional<Icon> iconOf(unsigned long window);
  // As a window manager does when the player drags the window's edges.
  void resize(unsigned long window, Size size);
  // What a window manager sends when the player closes the window.
  void askToClose(unsigned long window);
  // As another program may: the window gone without its owner's say.
  void destroy(unsigned long window);
  // A window manager has taken charge of the screen.
  bool hasWindowManager();

 private:
  explicit Connection(void* display) : display_(display) {}
  void* display_;
};

}  // namespace x_client
