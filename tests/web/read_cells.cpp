// The cells a web page's canvas shows, read by the window tests' own decoder
// (window_picture.h) with the window's glyphs: the browser tests hand it the
// canvas's pixels and read back each cell's code and ink.
//
// On standard input, any number of times: a line with the columns (40 or
// 80), then the canvas's 640 x 400 pixels, four bytes R, G, B, A each; or a
// line "COLUMNS WIDTH HEIGHT SCALE LEFT TOP" and a screenshot's pixels,
// the picture at that scale and place in them. On
// standard output, for each: 25 lines, one a row, each cell as "cc:i" (the
// code in hex, the ink's colour number, -1 for a blank cell), "??:-1" for a
// cell that shows no glyph.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/picture_render.h"
#include "support/window_picture.h"
#include "window/console_font.h"

int main() {
  const kit::GlyphSet glyphs = window::loadConsoleGlyphs();
  std::vector<std::uint8_t> rgba;
  std::string header;
  while (std::getline(std::cin, header)) {
    int columns = 0;
    int width = kit::PICTURE_WIDTH;
    int height = kit::PICTURE_HEIGHT;
    kit::PictureLayout layout{1, 0, 0};
    std::istringstream fields(header);
    fields >> columns >> width >> height >> layout.scale >> layout.left >> layout.top;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!std::cin.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()))) return 1;
    const window_picture::PixelAt pixel = [&rgba, width](int x, int y) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)) * 4];
      return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    };
    for (int row = 1; row <= kit::SCREEN_ROWS; ++row) {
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
