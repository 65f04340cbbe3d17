/*
 * Checks the title in two stages: first the banner as plain strings, then the banner as showTitle
 * puts it on an 80-column screen. The banner is 20 rows of 39 code page 437 characters, with a
 * shaded edge outside a single-line frame around 35 inner columns. The screen test takes
 * titleBanner's result as its expected text, so the exact look of the rows rests on the first
 * test.
 */
#include "game/title.h"

#include "game_fixture.h"

namespace gametest {
namespace {

constexpr unsigned char SHADE = 176, VERTICAL = 179;

TEST(TitleBanner, EveryRowIsFramedAndThirtyNineWide) {
  const auto banner = game::titleBanner();
  for (std::size_t i = 0; i < banner.size(); ++i) {
    const std::string& r = banner[i];
    ASSERT_EQ(r.size(), 39u) << "row " << i + 1;
    // The cast is needed where char is signed: code 176 would otherwise compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(r.front()), SHADE) << "row " << i + 1;
    EXPECT_EQ(static_cast<unsigned char>(r.back()), SHADE) << "row " << i + 1;
    if (i >= 2 && i <= 17) {
      EXPECT_EQ(static_cast<unsigned char>(r[1]), VERTICAL) << "row " << i + 1;
      EXPECT_EQ(static_cast<unsigned char>(r[37]), VERTICAL) << "row " << i + 1;
    }
  }
  EXPECT_EQ(banner[0], std::string(39, static_cast<char>(SHADE)));
  EXPECT_EQ(banner[19], banner[0]);
  // The corners of the frame, each with the first piece of its horizontal line; the frame runs
  // from index 1 to index 37.
  EXPECT_EQ(banner[1].substr(1, 2), "\xDA\xC4");
  EXPECT_EQ(banner[1].substr(36, 2), "\xC4\xBF");
  EXPECT_EQ(banner[18].substr(1, 2), "\xC0\xC4");
  EXPECT_EQ(banner[18].substr(36, 2), "\xC4\xD9");
  EXPECT_EQ(banner[4].substr(16, 6), "KRAWLS");
  EXPECT_EQ(banner[4].substr(2, 14), std::string(14, ' '));
  EXPECT_EQ(banner[3].substr(2, 12), std::string(12, ' '));
  EXPECT_NE(banner[3][14], ' ') << "the label takes columns 15 to 24";
  EXPECT_EQ(banner[3].substr(24, 13), std::string(13, ' '));
  for (int i : {2, 5, 6, 13, 15, 17}) EXPECT_EQ(banner[static_cast<std::size_t>(i)].substr(2, 35), std::string(35, ' '));
  EXPECT_EQ(banner[16].find("  "), std::string::npos) << "the address fills the row";
  for (int i = 8; i <= 12; ++i) {
    for (char c : banner[static_cast<std::size_t>(i)].substr(2, 35)) {
      const auto code = static_cast<unsigned char>(c);
      // The logo is drawn with spaces, full blocks (219) and lower half blocks (220).
      EXPECT_TRUE(code == 32 || code == 219 || code == 220) << "logo row " << i + 1;
    }
  }
}

class TitleTest : public ::testing::Test {
 protected:
  // Members are built in the order declared, so the host has to come before the screen and the
  // keyboard made from it.
  fakes::FakeHost host{80};
  console::TextScreen screen{host};
  console::Keyboard keyboard{host, host};
};

TEST_F(TitleTest, ShownAtEightyColumnsThenClearedByAKey) {
  host.type("");
  // With no key scripted, the wait for one throws, which leaves the title on the screen to be
  // read.
  EXPECT_THROW(game::showTitle(screen, keyboard), fakes::ScriptEnded);
  const auto banner = game::titleBanner();
  for (int r = 1; r <= 20; ++r) {
    EXPECT_EQ(screen.rowText(r), banner[static_cast<std::size_t>(r - 1)] + std::string(41, ' ')) << "row " << r;
  }
  EXPECT_EQ(screen.rowText(21), std::string(80, ' '));
  EXPECT_EQ(screen.rowText(22).substr(0, 33), "       PRESS ANY KEY TO CONTINUE ");
  EXPECT_EQ(screen.cursorRow(), 23);

  // An extended key counts as "any key" too; this time the call returns, and the whole screen is
  // blank.
  host.press(fakes::extended(fakes::scan::F1));
  game::showTitle(screen, keyboard);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.rowText(r), std::string(80, ' '));
}

}  // namespace
}  // namespace gametest
