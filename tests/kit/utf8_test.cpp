/*
 * Runs a table of byte strings through kit::decodeUtf8, each from offset 0, and compares the
 * character, the length and the cut-off flag with the row's values. Rows are independent, and a
 * failed check prints the row's name.
 */
#include "kit/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct Case {
  const char* name;
  std::string_view bytes;
  std::optional<char32_t> character;
  // Without a character this is how many bytes to drop: E2 96 41 gives 2, because 41 may start a
  // character of its own, while E0 80 AF gives 1.
  std::size_t length;
  // True only where the input ends inside a sequence still valid so far: E2 96 lacks its third
  // byte, whereas E2 96 41 has a wrong one.
  bool cutOff;
};

constexpr Case kCases[] = {
    {"ASCII", "A", U'A', 1, false},
    {"two bytes", "\xc3\xa9", U'\u00e9', 2, false},
    {"three bytes", "\xe2\x96\xa0", U'\u25a0', 3, false},
    {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600', 4, false},
    {"the last code", "\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4, false},
    {"an overlong NUL", "\xc0\x80", std::nullopt, 1, false},
    {"an overlong letter", "\xc1\x81", std::nullopt, 1, false},
    {"an overlong three-byte form", "\xe0\x80\xaf", std::nullopt, 1, false},
    {"an overlong four-byte form", "\xf0\x80\x80\xaf", std::nullopt, 1, false},
    {"a surrogate", "\xed\xa0\x80", std::nullopt, 1, false},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", std::nullopt, 1, false},
    {"no lead byte", "\xf5\x80\x80\x80", std::nullopt, 1, false},
    {"a stray continuation byte", "\x80", std::nullopt, 1, false},
    {"broken after the lead: the new byte is looked at afresh", "\xe2\x41", std::nullopt, 1, false},
    {"broken at the third byte", "\xe2\x96\x41", std::nullopt, 2, false},
    {"cut off", "\xe2\x96", std::nullopt, 2, true},
};

TEST(Utf8, DecodesStrictlyAndSaysHowManyBytesToTakeOrDrop) {
  for (const Case& c : kCases) {
    const kit::Utf8Decoded decoded = kit::decodeUtf8(c.bytes, 0);
    EXPECT_EQ(decoded.character, c.character) << c.name;
    EXPECT_EQ(decoded.length, c.length) << c.name;
    EXPECT_EQ(decoded.cutOff, c.cutOff) << c.name;
  }
}

}  // namespace
