// The game's icon (doc/krawls.png) as the window gives it to the desktop:
// made into RGBA bytes at build time, so nothing is read for it at run time.
#pragma once

#include <cstdint>

namespace window {

struct WindowIcon {
  int width;
  int height;
  const std::uint8_t* rgba;  // four bytes a pixel, R, G, B, A, row by row
};

extern const WindowIcon WINDOW_ICON;

}  // namespace window
