// The glyphs of the picture: 8 by 16 dots for each of the 256 codes of code
// page 437. The window reads them from the console fonts; the page has them
// compiled in, since it reads no files.
#pragma once

#include <array>
#include <cstdint>

namespace kit {

inline constexpr int GLYPH_WIDTH = 8;
inline constexpr int GLYPH_HEIGHT = 16;

// One row a byte, top row first; bit 7 is the leftmost dot.
using Glyph = std::array<std::uint8_t, GLYPH_HEIGHT>;

// Where a code's glyph came from.
enum class GlyphSource : std::uint8_t { BLANK, FONT, GEOMETRY, SECOND_FONT };

struct GlyphSet {
  std::array<Glyph, 256> glyphs{};
  std::array<GlyphSource, 256> sources{};
  const Glyph& operator[](std::uint8_t code) const { return glyphs[code]; }
};

}  // namespace kit
