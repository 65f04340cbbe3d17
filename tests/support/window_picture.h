// Reading a window's picture back as cells: each cell's dots are sampled at
// their centres, its two colours named from the 16 text colours and its
// glyph looked up among the window's glyphs. The tests judge what a player
// would see by what the pixels show, not by what the program meant to draw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/host.h"
#include "kit/glyph_set.h"
#include "kit/picture_render.h"

namespace window_picture {

// 0xRRGGBB of the pixel at (x, y) of the window.
using PixelAt = std::function<std::uint32_t(int x, int y)>;

struct SeenCell {
  std::uint8_t code = 32;  // a blank cell reads as 32
  int ink = -1;            // colour number; -1 for a blank cell
  int paper = 0;
  friend bool operator==(const SeenCell&, const SeenCell&) = default;
};

inline std::optional<int> colourNumber(std::uint32_t rgb) {
  for (int c = 0; c < 16; ++c) {
    if (kit::TEXT_COLOURS[static_cast<std::size_t>(c)] == (rgb & 0xffffff)) return c;
  }
  return std::nullopt;
}

// The cell at (row, column), or nothing when its pixels are not two text
// colours making a known glyph. A cell all of one colour is blank when that
// is `paper`, the background expected there, and a full block otherwise.
inline std::optional<SeenCell> readCell(const PixelAt& pixel, const kit::PictureLayout& layout, int columns,
                                        const kit::GlyphSet& glyphs, int row, int column, int paper = 0) {
  const kit::CellPlace place = kit::placeOfCell(columns, row, column, layout.scale);
  const int dotWidth = place.width / kit::GLYPH_WIDTH;
  const int dotHeight = place.height / kit::GLYPH_HEIGHT;
  int dots[kit::GLYPH_HEIGHT][kit::GLYPH_WIDTH];
  int first = -1;
  int second = -1;
  for (int y = 0; y < kit::GLYPH_HEIGHT; ++y) {
    for (int x = 0; x < kit::GLYPH_WIDTH; ++x) {
      const auto colour = colourNumber(pixel(layout.left + place.x + x * dotWidth + dotWidth / 2,
                                             layout.top + place.y + y * dotHeight + dotHeight / 2));
      if (!colour) return std::nullopt;
      if (first < 0 || *colour == first) {
        first = *colour;
      } else if (second < 0 || *colour == second) {
        second = *colour;
      } else {
        return std::nullopt;  // three colours in one cell
      }
      dots[y][x] = *colour;
    }
  }
  if (second < 0) return first == paper ? SeenCell{32, -1, first} : SeenCell{219, first, paper};
  // Either colour may be the ink: the glyph decides.
  for (const auto& [ink, paper] : {std::pair{first, second}, std::pair{second, first}}) {
    kit::Glyph seen{};
    for (int y = 0; y < kit::GLYPH_HEIGHT; ++y) {
      for (int x = 0; x < kit::GLYPH_WIDTH; ++x) {
        if (dots[y][x] == ink) seen[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
      }
    }
    for (int code = 1; code < 255; ++code) {
      if (glyphs[static_cast<std::uint8_t>(code)] == seen) return SeenCell{static_cast<std::uint8_t>(code), ink, paper};
    }
  }
  return std::nullopt;
}

// The codes of a row's cells as text; '?' for a cell that reads as no glyph.
inline std::string readRow(const PixelAt& pixel, const kit::PictureLayout& layout, int columns,
                           const kit::GlyphSet& glyphs, int row) {
  std::string text;
  for (int column = 1; column <= columns; ++column) {
    const auto cell = readCell(pixel, layout, columns, glyphs, row, column);
    text += cell ? static_cast<char>(cell->code) : '?';
  }
  return text;
}

}  // namespace window_picture
