// The window's glyphs, read from the console fonts that Debian ships and,
// where a font lacks a glyph, drawn from the character's geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/glyph_set.h"

namespace window {

using kit::Glyph;
using kit::GLYPH_HEIGHT;
using kit::GLYPH_WIDTH;
using kit::GlyphSet;
using kit::GlyphSource;

// A console font (PSF version 1 or 2, plain or gzip-compressed) with its
// table from Unicode characters to glyphs. Fonts 8 dots wide only; 8-line
// glyphs are drawn two lines high.
class ConsoleFont {
 public:
  // Throws FontError naming the file and what is wrong with it.
  static ConsoleFont read(const std::string& path);
  // The same from the bytes of a file (uncompressed).
  static ConsoleFont parse(const std::vector<std::uint8_t>& bytes, const std::string& name);

  std::optional<Glyph> glyphOf(char32_t character) const;
  // The glyph's number in the font, to tell characters that share one.
  std::optional<int> indexOf(char32_t character) const;

 private:
  std::vector<Glyph> glyphs_;
  std::unordered_map<char32_t, int> table_;
};

struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The blocks, shades, lines and the two side triangles that the glyph set
// draws from their geometry when a font lacks them; nothing for the rest.
std::optional<Glyph> geometryGlyph(std::uint8_t code);

// Each code's glyph: from `font`, else from the geometry, else from
// `second`. Codes 0, 32 and 255 are blank. A code that neither has is left
// blank and marked so (the installed fonts leave none).
GlyphSet buildGlyphSet(const ConsoleFont* font, const ConsoleFont* second);

// The glyphs from the console fonts of console-setup (the 8x16 fonts of
// Debian's console-setup-linux, with their Unicode tables). Throws
// FontError, saying what to install, when they cannot be read.
GlyphSet loadConsoleGlyphs();

}  // namespace window
