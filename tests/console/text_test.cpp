/*
 * Checks how text pieces are clipped and which character codes and joined lengths are refused.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include "console/program_end.h"

namespace {

using console::Text;

TEST(Texts, PiecesAreClippedToTheText) {
  // From position 5 two characters remain, so asking for 9 gives two.
  EXPECT_EQ(console::midText("ABCDEF", 5, 9), "EF");
  EXPECT_EQ(console::midText("ABC", 4, 1), "");
  EXPECT_EQ(console::midText("ABC", 1, 0), "");
}

TEST(Texts, OneCharacterTextsAndJoinsKeepTheirLimits) {
  EXPECT_EQ(console::charText(0), Text(1, '\0'));
  EXPECT_EQ(console::charText(254), "\xFE");
  EXPECT_THROW(console::charText(256), console::FatalError);
  EXPECT_THROW(console::charText(-1), console::FatalError);

  const Text half(console::MAX_TEXT_LENGTH / 2, 'x');
  // The expectation holds for an odd limit: halving drops one, and the y puts it back. A second y
  // makes the join one too long.
  EXPECT_EQ(console::joinText(half, half + "y").size(), static_cast<std::size_t>(console::MAX_TEXT_LENGTH));
  try {
    (void)console::joinText(half + "y", half + "y");
    ADD_FAILURE() << "a text longer than the limit was joined";
  } catch (const console::FatalError& error) {
    EXPECT_EQ(error.message, "Illegal function call");
  }
}

}  // namespace
