// The window's glyphs: the console fonts read with their Unicode tables,
// and the glyphs drawn from geometry where a font lacks them.
#include "window/console_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/cp437.h"

namespace {

using kit::Glyph;
using kit::GlyphSet;
using kit::GlyphSource;

const GlyphSet& consoleGlyphs() {
  static const GlyphSet glyphs = window::loadConsoleGlyphs();
  return glyphs;
}

bool hasInk(const Glyph& glyph) {
  for (std::uint8_t row : glyph) {
    if (row != 0) return true;
  }
  return false;
}

// --- glyphs -------------------------------------------------------------------------

TEST(WindowGlyphs, EveryPrintableCodeHasAGlyphWithInk) {
  const GlyphSet& glyphs = consoleGlyphs();
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto c = static_cast<std::uint8_t>(code);
    if (code == 0 || code == 32 || code == 255) {
      EXPECT_EQ(glyphs.sources[c], GlyphSource::BLANK);
      EXPECT_FALSE(hasInk(glyphs[c]));
    } else {
      EXPECT_NE(glyphs.sources[c], GlyphSource::BLANK);
      EXPECT_TRUE(hasInk(glyphs[c]));
    }
  }
  // The letters and digits are the font's own; the two side triangles,
  // which no console font has under their code points, are drawn.
  for (std::uint8_t code : {std::uint8_t{'A'}, std::uint8_t{'z'}, std::uint8_t{'0'}, std::uint8_t{254}}) {
    EXPECT_EQ(glyphs.sources[code], GlyphSource::FONT) << int(code);
  }
  EXPECT_EQ(glyphs.sources[16], GlyphSource::GEOMETRY);
  EXPECT_EQ(glyphs.sources[17], GlyphSource::GEOMETRY);
  EXPECT_EQ(glyphs.sources[134], GlyphSource::SECOND_FONT) << "å";
}

// The drawn blocks, shades and lines are the console font's own, dot for
// dot, so a glyph drawn where a font lacks it looks like its neighbours.
TEST(WindowGlyphs, GeometryDrawsWhatTheConsoleFontHas) {
  const GlyphSet& glyphs = consoleGlyphs();
  int compared = 0;
  for (int code = 1; code < 255; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const auto drawn = window::geometryGlyph(c);
    if (!drawn || glyphs.sources[c] != GlyphSource::FONT) continue;
    ++compared;
    EXPECT_EQ(*drawn, glyphs[c]) << "code " << code;
  }
  EXPECT_EQ(compared, 223 - 176 + 1) << "every block, shade and line was in the font";
}

TEST(WindowGlyphs, WithoutFontsOnlyTheDrawnGlyphsShow) {
  const GlyphSet glyphs = window::buildGlyphSet(nullptr, nullptr);
  for (int code = 1; code < 255; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const bool drawn = (code >= 176 && code <= 223) || code == 16 || code == 17;
    EXPECT_EQ(glyphs.sources[c], drawn ? GlyphSource::GEOMETRY : GlyphSource::BLANK) << code;
  }
}

// A PSF 2 font of three glyphs in memory, with its Unicode table.
std::vector<std::uint8_t> psf2(const std::vector<std::string>& table, int height = 16) {
  std::vector<std::uint8_t> bytes = {0x72, 0xb5, 0x4a, 0x86};
  const auto word = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  word(0);       // version
  word(32);      // header size
  word(1);       // has a Unicode table
  word(3);       // glyphs
  word(static_cast<std::uint32_t>(height));  // bytes a glyph
  word(static_cast<std::uint32_t>(height));
  word(8);
  for (int g = 0; g < 3; ++g) {
    for (int y = 0; y < height; ++y) bytes.push_back(static_cast<std::uint8_t>(g * 16 + y));
  }
  for (const std::string& entry : table) {
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.push_back(0xff);
  }
  return bytes;
}

TEST(WindowGlyphs, ConsoleFontsAreReadWithTheirUnicodeTables) {
  // Glyph 1 stands for two characters and a sequence, which is skipped.
  const auto font = window::ConsoleFont::parse(psf2({"A", "\xe2\x94\x80" "B\xfe" "C\xcc\x81", "\xc3\xa9"}), "test");
  EXPECT_EQ(font.indexOf(U'A'), 0);
  EXPECT_EQ(font.indexOf(U'\u2500'), 1);
  EXPECT_EQ(font.indexOf(U'B'), 1);
  EXPECT_EQ(font.indexOf(U'C'), std::nullopt);
  EXPECT_EQ(font.indexOf(U'\u00e9'), 2);
  EXPECT_EQ((*font.glyphOf(U'B'))[5], 16 + 5);

  // 8-line glyphs are drawn two lines high.
  const auto small = window::ConsoleFont::parse(psf2({"A", "B", "C"}, 8), "small");
  const Glyph b = *small.glyphOf(U'B');
  EXPECT_EQ(b[0], 16);
  EXPECT_EQ(b[1], 16);
  EXPECT_EQ(b[15], 16 + 7);

  // PSF 1: a 256-glyph font, 16 lines, with its table of 16-bit values.
  std::vector<std::uint8_t> psf1 = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g) psf1.insert(psf1.end(), 16, static_cast<std::uint8_t>(g));
  for (int g = 0; g < 256; ++g) {
    const std::uint16_t entries[] = {static_cast<std::uint16_t>(g == 1 ? 0x263a : 0x4000 + g), 0xffff};
    for (std::uint16_t v : entries) {
      psf1.push_back(static_cast<std::uint8_t>(v & 0xff));
      psf1.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  const auto old = window::ConsoleFont::parse(psf1, "psf1");
  EXPECT_EQ((*old.glyphOf(U'\u263a'))[3], 1);
  EXPECT_EQ(old.indexOf(0x4000 + 200), 200);

  struct Broken {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> cut = psf2({"A", "B", "C"});
  cut.resize(60);
  std::vector<std::uint8_t> noTable = psf2({"A", "B", "C"});
  noTable[12] = 0;
  std::vector<std::uint8_t> wide = psf2({"A", "B", "C"});
  wide[28] = 9;
  const Broken kBroken[] = {
      {"not a font", {'h', 'e', 'l', 'l', 'o'}},
      {"cut short", cut},
      {"no Unicode table", noTable},
      {"9 dots wide", wide},
  };
  for (const auto& broken : kBroken) {
    EXPECT_THROW(window::ConsoleFont::parse(broken.bytes, broken.name), window::FontError) << broken.name;
  }
  EXPECT_THROW(window::ConsoleFont::read("no/such/font.psf.gz"), window::FontError);
}

}  // namespace
