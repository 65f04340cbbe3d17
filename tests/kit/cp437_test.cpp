/*
 * Checks the two directions of the code page 437 mapping against each other and against known
 * characters.
 */
#include "kit/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(Cp437, ControlCodesAndDeleteHaveTheirGraphicGlyphs) {
  const std::u32string low = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  // The string starts with a space so that each glyph's index is its code.
  for (int code = 1; code < 32; ++code) EXPECT_EQ(kit::cp437ToUnicode(code), low[code]) << code;
  EXPECT_EQ(kit::cp437ToUnicode(127), U'⌂');
}

TEST(Cp437, EveryGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(kit::unicodeToCp437(kit::cp437ToUnicode(code)), code) << code;
  }
  struct Case {
    char32_t character;
    std::optional<std::uint8_t> code;
  };
  // U+0001 has no code although code 1 has a glyph, and two letters, ß and β, share 225.
  const Case kCases[] = {{U'é', 130}, {U'A', 65}, {U' ', 32}, {U'☺', 1}, {U'■', 254}, {U'ß', 225},
                         {U'β', 225}, {U'\u0001', std::nullopt}, {U'\u0000', std::nullopt}, {U'€', std::nullopt},
                         {U'漢', std::nullopt}};
  for (const Case& c : kCases) EXPECT_EQ(kit::unicodeToCp437(c.character), c.code) << int(c.character);
}

}  // namespace
