// Writes the window's glyphs (the console fonts, with the blocks, shades and
// lines drawn from geometry) as C++ source for the web build, which has no
// fonts to read at run time:
//
//   write_glyph_table OUTPUT.cpp
#include <cstdio>
#include <exception>

#include "window/console_font.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_glyph_table OUTPUT.cpp\n", stderr);
    return 2;
  }
  kit::GlyphSet glyphs;
  try {
    glyphs = window::loadConsoleGlyphs();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_glyph_table: %s\n", error.what());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("// Written by write_glyph_table from the console fonts; not to be edited.\n"
             "#include \"web/glyph_table.h\"\n\n"
             "namespace web {\n\n"
             "const kit::GlyphSet& compiledGlyphs() {\n"
             "  static const kit::GlyphSet glyphs{{{\n",
             out);
  for (int code = 0; code < 256; ++code) {
    std::fputs("      {", out);
    for (int row = 0; row < kit::GLYPH_HEIGHT; ++row) {
      std::fprintf(out, "%s0x%02x", row == 0 ? "" : ",", glyphs.glyphs[static_cast<std::size_t>(code)][static_cast<std::size_t>(row)]);
    }
    std::fputs("},\n", out);
  }
  std::fputs("  }}};\n  return glyphs;\n}\n\n}  // namespace web\n", out);
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
