// The cells a web page's canvas shows, read by the window tests' own decoder
// (window_picture.h) with the window's glyphs: the browser tests hand it the
// canvas's pixels and read back each cell's code and ink.
//
// On standard input, any number of times: a line with the columns (40 or
// 80), then the canvas's 640 x 400 pixels, four bytes R, G, B, A each. On
// standard output, for each: 25 lines, one a row, each cell as "cc:i" (the
// code in hex, the ink's colour number, -1 for a blank cell), "??:-1" for a
// cell that shows no glyph.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/window_font.h"
#include "platform/window_render.h"
#include "window_picture.h"

int main() {
  const platform::GlyphSet glyphs = platform::loadConsoleGlyphs();
  constexpr int WIDTH = platform::PICTURE_WIDTH;
  constexpr int HEIGHT = platform::PICTURE_HEIGHT;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
  std::string header;
  while (std::getline(std::cin, header)) {
    const int columns = std::stoi(header);
    if (!std::cin.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()))) return 1;
    const window_picture::PixelAt pixel = [&rgba](int x, int y) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)) * 4];
      return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    };
    const platform::PictureLayout layout{1, 0, 0};
    for (int row = 1; row <= platform::SCREEN_ROWS; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const auto cell = window_picture::readCell(pixel, layout, columns, glyphs, row, column);
        if (cell) {
          std::printf("%s%02x:%d", column == 1 ? "" : " ", cell->code, cell->ink);
        } else {
          std::printf("%s??:-1", column == 1 ? "" : " ");
        }
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
