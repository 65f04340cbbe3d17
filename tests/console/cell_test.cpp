// A cell's colour attribute: foreground in bits 0-3, background in 4-6,
// blinking in bit 7, read and made by name.
#include <gtest/gtest.h>

#include "console/host.h"

namespace {

using console::Cell;

TEST(Cell, TheAttributesBitsAreReadAndMadeByName) {
  const struct {
    std::uint8_t attribute;
    int foreground, background;
    bool blink;
  } kCases[] = {
      {0x07, 7, 0, false}, {0x1e, 14, 1, false}, {0x8c, 12, 0, true}, {0xf0, 0, 7, true}, {0x7f, 15, 7, false},
  };
  for (const auto& c : kCases) {
    const Cell cell{'A', c.attribute};
    EXPECT_EQ(cell.foreground(), c.foreground) << int(c.attribute);
    EXPECT_EQ(cell.background(), c.background) << int(c.attribute);
    EXPECT_EQ(cell.blinks(), c.blink) << int(c.attribute);
    EXPECT_EQ(Cell::attributeOf(c.foreground, c.background, c.blink), c.attribute);
  }
}

}  // namespace
