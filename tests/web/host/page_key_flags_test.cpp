// The key flags' table that both the host and the page's script are written
// from: each bit is one state of the event and no other.
#include <gtest/gtest.h>

#include <set>

#include "web/page.h"

namespace {

TEST(PageKeyFlags, EachBitSetsItsOwnStateAlone) {
  std::set<int> bits;
  for (const web::PageKeyFlag& flag : web::PAGE_KEY_FLAGS) {
    EXPECT_TRUE(bits.insert(flag.bit).second) << flag.name << " shares its bit";
    EXPECT_EQ(flag.bit & (flag.bit - 1), 0) << flag.name << " is more than one bit";
    const web::PageKey event = web::pageKeyOf("KeyA", "a", flag.bit);
    for (const web::PageKeyFlag& other : web::PAGE_KEY_FLAGS) {
      EXPECT_EQ(event.*other.state, &other == &flag) << other.name << " from " << flag.name;
    }
  }
  const web::PageKey none = web::pageKeyOf("KeyA", "a", 0);
  EXPECT_FALSE(none.down);
  EXPECT_EQ(none.code, "KeyA");
  EXPECT_EQ(none.key, "a");
}

}  // namespace
