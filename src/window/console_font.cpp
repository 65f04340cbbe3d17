#include "window/console_font.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace window {

using kit::Utf8Decoded;
using kit::cp437ToUnicode;
using kit::decodeUtf8;
namespace {

constexpr const char* FONT_FOLDER = "/usr/share/consolefonts/";
// The first has the most of code page 437 in the classic shapes, double
// lines included; the second adds the few accented letters it lacks.
constexpr const char* FONT_FILE = "FullGreek-VGA16.psf.gz";
constexpr const char* SECOND_FONT_FILE = "Uni2-VGA16.psf.gz";
constexpr const char* FONT_PACKAGE = "console-setup-linux";

std::uint32_t littleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// --- geometry ------------------------------------------------------------------

void dots(Glyph& glyph, int left, int right, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) glyph[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
  }
}

// The lines leaving the centre of a box-drawing cell: 0 none, 1 single,
// 2 double.
struct Arms {
  std::uint8_t up, down, left, right;
};

constexpr std::uint8_t FIRST_BOX = 179;
constexpr std::uint8_t LAST_BOX = 218;
constexpr Arms BOX_ARMS[LAST_BOX - FIRST_BOX + 1] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0},  // │ ┤ ╡ ╢
    {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},  // ╖ ╕ ╣ ║
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // ╗ ╝ ╜ ╛
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},  // ┐ └ ┴ ┬
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // ├ ─ ┼ ╞
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // ╟ ╚ ╔ ╩
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},  // ╦ ╠ ═ ╬
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},  // ╧ ╨ ╤ ╥
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // ╙ ╘ ╒ ╓
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // ╫ ╪ ┘ ┌
};

// Strokes two dots wide across and one dot high down, as in the 8 by 16
// console fonts: a single line on columns 3-4 or row 7, a double one on
// columns 2-3 and 5-6 or rows 6 and 8.
constexpr int SINGLE_ROW = 7, UPPER_ROW = 6, LOWER_ROW = 8;
constexpr int SINGLE_LEFT = 3, SINGLE_RIGHT = 4;
constexpr int OUTER_LEFT = 2, INNER_LEFT = 3, INNER_RIGHT = 5, OUTER_RIGHT = 6;
constexpr int LAST_COLUMN = GLYPH_WIDTH - 1, LAST_ROW = GLYPH_HEIGHT - 1;

// An arm runs from the cell's edge towards the centre. Where it meets a
// double line it stops at the near stroke when that line runs on past it,
// and reaches the far stroke where the double line ends there (a corner or
// a tee), so that lines join the way the console fonts draw them.
Glyph boxGlyph(Arms arms) {
  Glyph glyph{};
  const int vertical = std::max(arms.up, arms.down);
  const int horizontal = std::max(arms.left, arms.right);
  const bool verticalThrough = arms.up != 0 && arms.down != 0;
  const bool horizontalThrough = arms.left != 0 && arms.right != 0;

  const auto leftArm = [&](int row, bool near) { dots(glyph, 0, near ? INNER_LEFT : OUTER_RIGHT, row, row); };
  const auto rightArm = [&](int row, bool near) { dots(glyph, near ? INNER_RIGHT : OUTER_LEFT, LAST_COLUMN, row, row); };
  const auto upArm = [&](int left, int right, bool near) { dots(glyph, left, right, 0, near ? UPPER_ROW : LOWER_ROW); };
  const auto downArm = [&](int left, int right, bool near) {
    dots(glyph, left, right, near ? LOWER_ROW : UPPER_ROW, LAST_ROW);
  };

  for (const bool right : {false, true}) {
    const int kind = right ? arms.right : arms.left;
    if (kind == 0) continue;
    const auto arm = [&](int row, bool near) { right ? rightArm(row, near) : leftArm(row, near); };
    const auto toCentre = [&](int row) {
      dots(glyph, right ? SINGLE_LEFT : 0, right ? LAST_COLUMN : SINGLE_RIGHT, row, row);
    };
    if (kind == 1) {
      if (vertical == 2 && !horizontalThrough) {
        arm(SINGLE_ROW, verticalThrough);
      } else {
        toCentre(SINGLE_ROW);
      }
    } else if (vertical == 2) {
      arm(UPPER_ROW, arms.up != 0);
      arm(LOWER_ROW, arms.down != 0);
    } else {
      toCentre(UPPER_ROW);
      toCentre(LOWER_ROW);
    }
  }

  for (const bool down : {false, true}) {
    const int kind = down ? arms.down : arms.up;
    if (kind == 0) continue;
    const auto arm = [&](int left, int right, bool near) {
      down ? downArm(left, right, near) : upArm(left, right, near);
    };
    const auto toCentre = [&](int left, int right) {
      dots(glyph, left, right, down ? SINGLE_ROW : 0, down ? LAST_ROW : SINGLE_ROW);
    };
    if (kind == 1) {
      if (horizontal == 2 && !verticalThrough) {
        arm(SINGLE_LEFT, SINGLE_RIGHT, horizontalThrough);
      } else {
        toCentre(SINGLE_LEFT, SINGLE_RIGHT);
      }
    } else if (horizontal == 2) {
      arm(OUTER_LEFT, INNER_LEFT, arms.left != 0);
      arm(INNER_RIGHT, OUTER_RIGHT, arms.right != 0);
    } else {
      toCentre(OUTER_LEFT, INNER_LEFT);
      toCentre(INNER_RIGHT, OUTER_RIGHT);
    }
  }
  return glyph;
}

Glyph alternatingRows(std::uint8_t even, std::uint8_t odd) {
  Glyph glyph{};
  for (int y = 0; y < GLYPH_HEIGHT; ++y) glyph[static_cast<std::size_t>(y)] = y % 2 == 0 ? even : odd;
  return glyph;
}

// A triangle eleven rows high from row 1, widest at row 6; pointing right
// it grows from the left edge, pointing left from column 6.
Glyph sideTriangle(bool pointsRight) {
  Glyph glyph{};
  for (int row = 1; row <= 11; ++row) {
    const int width = row <= 5 ? row : row == 6 ? 7 : 12 - row;
    if (pointsRight) {
      dots(glyph, 0, width - 1, row, row);
    } else {
      dots(glyph, 7 - width, 6, row, row);
    }
  }
  return glyph;
}

constexpr std::uint8_t RIGHT_TRIANGLE = 16, LEFT_TRIANGLE = 17;
constexpr std::uint8_t LIGHT_SHADE = 176, MEDIUM_SHADE = 177, DARK_SHADE = 178;
constexpr std::uint8_t FULL_BLOCK = 219, LOWER_HALF = 220, LEFT_HALF = 221, RIGHT_HALF = 222, UPPER_HALF = 223;

// --- the font files ------------------------------------------------------------

// Where a font file keeps its glyphs and how it writes its Unicode table.
struct FontLayout {
  std::size_t count = 0;   // glyphs
  std::size_t height = 0;  // lines a glyph
  std::size_t start = 0;   // the first glyph's first byte
  bool table = false;      // there is a Unicode table after the glyphs
  bool utf8Table = false;  // in UTF-8 (PSF 2) rather than 16-bit values (PSF 1)
};

// PSF 1: a 4-byte header; 256 or 512 glyphs.
std::optional<FontLayout> psf1Layout(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) return std::nullopt;
  const std::uint8_t mode = bytes[2];
  FontLayout layout;
  layout.count = (mode & 0x01) ? 512 : 256;
  layout.height = bytes[3];
  layout.start = 4;
  layout.table = (mode & 0x06) != 0;
  return layout;
}

// PSF 2: a 32-byte header saying where the glyphs start and their size.
std::optional<FontLayout> psf2Layout(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < 32 || bytes[0] != 0x72 || bytes[1] != 0xb5 || bytes[2] != 0x4a || bytes[3] != 0x86) {
    return std::nullopt;
  }
  FontLayout layout;
  layout.start = littleEndian32(bytes, 8);
  layout.table = (littleEndian32(bytes, 12) & 0x01) != 0;
  layout.count = littleEndian32(bytes, 16);
  const std::uint32_t size = littleEndian32(bytes, 20);
  layout.height = littleEndian32(bytes, 24);
  if (littleEndian32(bytes, 28) != GLYPH_WIDTH || size != layout.height) {
    throw FontError(name + " is not a font 8 dots wide");
  }
  layout.utf8Table = true;
  return layout;
}

// The glyphs, 8-line ones drawn two lines high.
std::vector<Glyph> glyphsOf(const std::vector<std::uint8_t>& bytes, const FontLayout& layout) {
  std::vector<Glyph> glyphs(layout.count);
  for (std::size_t g = 0; g < layout.count; ++g) {
    const std::uint8_t* rows = bytes.data() + layout.start + g * layout.height;
    for (std::size_t y = 0; y < GLYPH_HEIGHT; ++y) glyphs[g][y] = layout.height == 8 ? rows[y / 2] : rows[y];
  }
  return glyphs;
}

// Each glyph's characters, then its sequences (ignored: a sequence is
// several characters), then the end mark: in PSF 1 as 16-bit values,
// 0xfffe starting the sequences and 0xffff ending the glyph's entry...
using UnicodeTable = std::unordered_map<char32_t, int>;

UnicodeTable psf1Table(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count) {
  UnicodeTable table;
  for (std::size_t g = 0; g < count && at < bytes.size(); ++g) {
    bool inSequence = false;
    while (at + 1 < bytes.size()) {
      const char32_t value = bytes[at] | static_cast<char32_t>(bytes[at + 1]) << 8;
      at += 2;
      if (value == 0xffff) break;
      if (value == 0xfffe) {
        inSequence = true;
        continue;
      }
      if (!inSequence) table.emplace(value, static_cast<int>(g));
    }
    if (at + 1 >= bytes.size()) at = bytes.size();
  }
  return table;
}

// ...and in PSF 2 as UTF-8, the bytes 0xfe and 0xff (never in UTF-8) as the marks.
UnicodeTable psf2Table(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count) {
  UnicodeTable table;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t g = 0; g < count && at < bytes.size(); ++g) {
    bool inSequence = false;
    while (at < bytes.size()) {
      const std::uint8_t b = bytes[at];
      if (b == 0xff) {
        ++at;
        break;
      }
      if (b == 0xfe) {
        ++at;
        inSequence = true;
        continue;
      }
      const Utf8Decoded decoded = decodeUtf8(text, at);
      at += decoded.length;
      if (decoded.character && !inSequence) table.emplace(*decoded.character, static_cast<int>(g));
    }
  }
  return table;
}

std::vector<std::uint8_t> readWhole(const std::string& path) {
  // zlib reads a file that is not compressed as it is.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
  if (!file) throw FontError("cannot open " + path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[16384];
  for (;;) {
    const int got = gzread(file.get(), buffer, sizeof buffer);
    if (got < 0) throw FontError("cannot read " + path);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace

// --- the font -----------------------------------------------------------------

ConsoleFont ConsoleFont::read(const std::string& path) { return parse(readWhole(path), path); }

ConsoleFont ConsoleFont::parse(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::optional<FontLayout> layout = psf1Layout(bytes);
  if (!layout) layout = psf2Layout(bytes, name);
  if (!layout) throw FontError(name + " is not a console font (PSF)");
  if (layout->height != 8 && layout->height != 16) throw FontError(name + " has glyphs neither 8 nor 16 lines high");
  if (layout->count == 0 || layout->count > 65536 || layout->start + layout->count * layout->height > bytes.size()) {
    throw FontError(name + " is cut short");
  }
  if (!layout->table) throw FontError(name + " has no Unicode table");

  ConsoleFont font;
  font.glyphs_ = glyphsOf(bytes, *layout);
  const std::size_t tableStart = layout->start + layout->count * layout->height;
  font.table_ = layout->utf8Table ? psf2Table(bytes, tableStart, layout->count) : psf1Table(bytes, tableStart, layout->count);
  return font;
}

std::optional<int> ConsoleFont::indexOf(char32_t character) const {
  const auto found = table_.find(character);
  if (found == table_.end()) return std::nullopt;
  return found->second;
}

std::optional<Glyph> ConsoleFont::glyphOf(char32_t character) const {
  const auto index = indexOf(character);
  if (!index) return std::nullopt;
  return glyphs_[static_cast<std::size_t>(*index)];
}

// --- the glyph set ------------------------------------------------------------------

std::optional<Glyph> geometryGlyph(std::uint8_t code) {
  if (code >= FIRST_BOX && code <= LAST_BOX) return boxGlyph(BOX_ARMS[code - FIRST_BOX]);
  Glyph glyph{};
  switch (code) {
    case RIGHT_TRIANGLE:
      return sideTriangle(true);
    case LEFT_TRIANGLE:
      return sideTriangle(false);
    case LIGHT_SHADE:
      return alternatingRows(0x11, 0x44);
    case MEDIUM_SHADE:
      return alternatingRows(0x55, 0xaa);
    case DARK_SHADE:
      return alternatingRows(0xdd, 0x77);
    case FULL_BLOCK:
      glyph.fill(0xff);
      return glyph;
    case LOWER_HALF:
      dots(glyph, 0, LAST_COLUMN, GLYPH_HEIGHT / 2, LAST_ROW);
      return glyph;
    case LEFT_HALF:
      return alternatingRows(0xf0, 0xf0);
    case RIGHT_HALF:
      return alternatingRows(0x0f, 0x0f);
    case UPPER_HALF:
      // Seven lines, as the console fonts have it: the line between the
      // halves belongs to neither.
      dots(glyph, 0, LAST_COLUMN, 0, GLYPH_HEIGHT / 2 - 2);
      return glyph;
    default:
      return std::nullopt;
  }
}

GlyphSet buildGlyphSet(const ConsoleFont* font, const ConsoleFont* second) {
  GlyphSet set;
  // A font may fold characters it lacks onto look-alikes (double lines
  // onto single ones): a glyph that serves two codes is none of its own
  // for a code that can be drawn.
  std::unordered_map<int, int> codesOfGlyph;
  if (font) {
    for (int code = 1; code < 255; ++code) {
      if (const auto index = font->indexOf(cp437ToUnicode(static_cast<std::uint8_t>(code)))) ++codesOfGlyph[*index];
    }
  }
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    Glyph& glyph = set.glyphs[code];
    GlyphSource& source = set.sources[code];
    source = GlyphSource::BLANK;
    if (code == 0 || code == 32 || code == 255) continue;
    const char32_t character = cp437ToUnicode(code);
    const auto geometry = geometryGlyph(code);
    const auto index = font ? font->indexOf(character) : std::nullopt;
    if (index && !(geometry && codesOfGlyph[*index] > 1)) {
      glyph = *font->glyphOf(character);
      source = GlyphSource::FONT;
    } else if (geometry) {
      glyph = *geometry;
      source = GlyphSource::GEOMETRY;
    } else if (const auto other = second ? second->glyphOf(character) : std::nullopt) {
      glyph = *other;
      source = GlyphSource::SECOND_FONT;
    }
  }
  return set;
}

GlyphSet loadConsoleGlyphs() {
  const std::string folder = FONT_FOLDER;
  try {
    const ConsoleFont font = ConsoleFont::read(folder + FONT_FILE);
    const ConsoleFont second = ConsoleFont::read(folder + SECOND_FONT_FILE);
    return buildGlyphSet(&font, &second);
  } catch (const FontError& error) {
    throw FontError(std::string("the console fonts are missing (") + error.what() + "): install Debian's " +
                    FONT_PACKAGE);
  }
}

}  // namespace window
