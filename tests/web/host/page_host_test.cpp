// The page's host: draws only what changed and only when the program
// waits, sleeps with no timer while nothing blinks, and shows what the game
// drew after a tick's wake when the clock reaches that tick.
#include "web/page_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_page.h"
#include "support/bell_cases.h"
#include "support/window_picture.h"
#include "window/console_font.h"

namespace {

using web_test::keyDown;

// The glyphs are loaded at the first call and stay until the program ends, so the fixture and the
// bell probe share one set whichever test runs first.
const kit::GlyphSet& glyphs() {
  static const kit::GlyphSet set = window::loadConsoleGlyphs();
  return set;
}

// The members are built in the order they stand: tones needs the page, and host needs both.
// Reordering them would hand out references to objects not yet built.
struct HostFixture : ::testing::Test {
  web_test::FakePage page;
  web::PageTones tones{page};
  web::PageHost host{page, tones, glyphs()};
};

// The page's border is the colour it was last told to show; the host draws
// while it waits for a key.
class PageBell : public bell_cases::BellProbe {
 public:
  void setBorder(int colour) override { host_.setBorder(colour); }
  void ringBell(std::uint64_t milliseconds) override {
    // The bell cases count from 0 and the page from START, so a bell at 100 rings at 5100 on the
    // page's clock.
    page_.milliseconds = START + static_cast<double>(milliseconds);
    host_.ringBell();
  }
  int borderShownAt(std::uint64_t milliseconds) override {
    page_.milliseconds = START + static_cast<double>(milliseconds);
    // A key due at this very moment ends the fake page's sleep with no time passing, so the border
    // is read at the millisecond asked for. The key is then taken so that none pile up over many
    // calls.
    page_.type(keyDown("KeyA", "a"));
    host_.waitForEvent();
    host_.takeKey();
    // The answer is -1 both when no border has been shown yet and when the last one is no colour
    // the picture helper knows.
    if (page_.borders.empty()) return -1;
    return window_picture::colourNumber(page_.borders.back()).value_or(-1);
  }
  int pictureShown() override {
    // The top left pixel stands for the picture. Its first three bytes are packed as red, green,
    // blue, so ff ff 55 becomes 0xffff55; the fourth byte is left out.
    const std::uint8_t* dot = page_.canvas.data();
    return window_picture::colourNumber(static_cast<std::uint32_t>(dot[0] << 16 | dot[1] << 8 | dot[2])).value_or(-1);
  }
  void leaveBorder(int pixels) override { page_.borderPixels = pixels; }

 private:
  static constexpr double START = 5000;
  web_test::FakePage page_;
  web::PageTones tones_{page_};
  web::PageHost host_{page_, tones_, glyphs()};
};

TEST(PageBellTest, TheBellKeepsTheRuleEveryPictureHostKeeps) {
  // The cases get a maker instead of a probe, so a new one comes with its own page, clock and
  // border.
  bell_cases::runBellCases([] { return std::make_unique<PageBell>(); });
}

TEST_F(HostFixture, AFullKeyBufferDropsTheKeyWithTheBell) {
  host.setBorder(1);
  // The first round fills the buffer exactly and must not ring; the second has three keys too many
  // and must. Both keep the same number of keys.
  for (const std::size_t typed : {kit::KEY_BUFFER_CAPACITY, kit::KEY_BUFFER_CAPACITY + 3}) {
    page.milliseconds += 1000;  // past any flash
    for (std::size_t i = 0; i < typed; ++i) page.type(keyDown("KeyA", "a"));
    std::size_t kept = 0;
    while (host.takeKey()) ++kept;
    EXPECT_EQ(kept, kit::KEY_BUFFER_CAPACITY) << typed << " typed";
    // The border is drawn during a wait, so one more key is needed to see it. Taking that key
    // leaves the buffer empty for the next round's count.
    page.type(keyDown("KeyB", "b"));
    host.waitForEvent();
    host.takeKey();
    EXPECT_EQ(page.borders.back(), typed > kit::KEY_BUFFER_CAPACITY ? 0xffffffu : 0x0000aau) << typed << " typed";
  }
}

TEST_F(HostFixture, WaitingForAKeyWithNothingBlinkingSetsNoTimer) {
  host.setColumns(80);
  host.putCell(22, 8, {'P', 7});
  page.type(keyDown("Space", " "), 5000);
  host.waitForEvent();
  // A negative timer means none: the fake clock jumps straight to the key, from 1000 to 6000, in a
  // single sleep.
  EXPECT_EQ(page.sleeps, (std::vector<double>{-1.0}));
  EXPECT_EQ(page.shown.size(), 1u) << "one picture, drawn before the sleep";
  EXPECT_EQ(host.takeKey(), (console::KeyPress{console::KeyPress::Kind::Ordinary, ' '}));
}

TEST_F(HostFixture, ABlinkingCursorWakesOnlyAtItsPhases) {
  host.setColumns(40);
  host.placeCursor(21, 17, {true, 7, 7});
  // The first sleep is expected to last a full phase like the others, so the clock starts at 0,
  // where a phase begins.
  page.milliseconds = 0;
  page.type(keyDown("KeyA", "a"), 1000);
  host.waitForEvent();
  // Eight frames of 70 a second on, eight off: a change every 114.3 ms.
  ASSERT_GE(page.sleeps.size(), 8u);
  for (std::size_t i = 0; i + 1 < page.sleeps.size(); ++i) EXPECT_NEAR(page.sleeps[i], 114.3, 1.0) << i;
  EXPECT_EQ(page.shown.size(), page.sleeps.size()) << "a frame for each phase, the cursor's cell alone after the first";
  // The first picture is skipped because it is not limited to the cursor. At 40 columns a cell is
  // 16 pixels wide, so column 17 starts at 16 * 16 = 256 and row 21 at 20 * 16 = 320.
  for (std::size_t i = 1; i < page.shown.size(); ++i) {
    EXPECT_EQ(page.shown[i].x, 16 * 16);
    EXPECT_EQ(page.shown[i].y, 20 * 16);
    EXPECT_EQ(page.shown[i].width, 16);
    EXPECT_EQ(page.shown[i].height, 16);
  }
}

TEST_F(HostFixture, OnlyTheChangedCellsAreCopiedInTheCanvassByteOrder) {
  host.setColumns(40);
  page.type(keyDown("KeyA", "a"), 10);
  // This wait draws the first picture, so that the second copy holds nothing but the cell changed
  // below.
  host.waitForEvent();
  host.putCell(3, 7, {219, 14});  // a yellow block
  page.type(keyDown("KeyB", "b"), 10);
  host.waitForEvent();
  ASSERT_EQ(page.shown.size(), 2u);
  EXPECT_EQ(page.shown[1].x, 6 * 16);
  EXPECT_EQ(page.shown[1].y, 2 * 16);
  EXPECT_EQ(page.shown[1].width, 16);
  EXPECT_EQ(page.shown[1].height, 16);
  // The point lies 3 pixels right and 5 down inside the cell, at x 99 and y 37, so its bytes start
  // at (37 * 640 + 99) * 4 = 95116. Yellow tells red from blue: with the two swapped, 0x55 would
  // come first.
  const std::size_t at = (static_cast<std::size_t>(2 * 16 + 5) * 640 + 6 * 16 + 3) * 4;
  EXPECT_EQ(page.canvas[at], 0xff);
  EXPECT_EQ(page.canvas[at + 1], 0xff);
  EXPECT_EQ(page.canvas[at + 2], 0x55);
  EXPECT_EQ(page.canvas[at + 3], 0xff);
}

TEST_F(HostFixture, ACharacterThatGivesNoKeyFlashesTheBorder) {
  constexpr std::uint32_t FLASH = 0xffffff;
  const struct {
    const char* typed;
    bool flashes;
    std::uint8_t firstKey;
  } kCases[] = {
      {"\xe2\x82\xac", true, 'a'}, {"\xf0\x9f\x98\x80", true, 'a'}, {"\xef\xbd\x81", true, 'a'}, {"\xc3\xa9", false, 130}};
  for (const auto& c : kCases) {
    page.milliseconds += 1000;  // past the last flash
    page.type(keyDown("KeyE", c.typed));
    // A refused character does not end the wait, so the a, 10 ms later, does and is the first key
    // taken. The accented letter has a code, 130, and comes out ahead of the a.
    page.type(keyDown("KeyA", "a"), 10);
    host.waitForEvent();  // the flash shows while it waits for the a
    ASSERT_FALSE(page.borders.empty());
    EXPECT_EQ(page.borders.back() == FLASH, c.flashes) << c.typed;
    EXPECT_EQ(host.takeKey(), (console::KeyPress{console::KeyPress::Kind::Ordinary, c.firstKey})) << c.typed;
    while (host.takeKey()) {
    }
  }
}

TEST_F(HostFixture, KeysWaitingBeforeTheWaitDoNotEndIt) {
  page.type(keyDown("KeyA", "a"));
  host.waitForEvent();  // ended by the a, which is left waiting
  page.type(keyDown("KeyB", "b"), 300);
  const double started = page.milliseconds;
  // The first a is still in the host's buffer, yet this wait must last the full 300 ms until the
  // b. The a is then taken first, so the order of typing holds.
  host.waitForEvent();
  EXPECT_GE(page.milliseconds - started, 300.0);
  EXPECT_EQ(host.takeKey(), (console::KeyPress{console::KeyPress::Kind::Ordinary, 'a'}));
}

// A player that wakes the host at tick `at`, as the speaker's wait rule does.
struct WakingPlayer : console::TickListener {
  web::PageHost& host;
  int at;
  int ticks = 0;
  WakingPlayer(web::PageHost& h, int a) : host(h), at(a) {}
  bool onTick() override {
    // Ticks count from 0, so with `at` 50 the wake comes in the 51st call.
    if (ticks++ == at) host.wake();
    return true;
  }
};

TEST_F(HostFixture, WhatTheGameDrawsAfterATicksWakeShowsWhenTheClockReachesThatTick) {
  page.audioSeconds = 10.0;
  host.setColumns(40);
  page.type(keyDown("KeyA", "a"), 1);
  host.waitForEvent();  // the first picture
  const std::size_t framesBefore = page.shown.size();

  WakingPlayer player(host, 50);
  tones.startTicking(player);
  // The first wait took 1 ms, so ticking starts at 1001 on the page's clock. Both this time and
  // shownAt below call that moment 10.0, though the audio clock reads 10.001; the shift cancels
  // out.
  const double wakeTime = 10.0 + web::PageTones::START_DELAY_SECONDS + 50 * web::PageTones::TICK_SECONDS;
  // No key is on the page's line, so the player's wake must end this wait. The ticks run ahead of
  // the audio clock, which is why 51 have run before wakeTime.
  host.waitForEvent();
  EXPECT_LT(*page.audioSeconds, wakeTime) << "the game answers as soon as the tick has run";
  EXPECT_EQ(player.ticks, 51);
  host.putCell(5, 5, {'A', 1});
  page.type(keyDown("KeyB", "b"), 1000);
  host.waitForEvent();
  ASSERT_GT(page.shown.size(), framesBefore);
  const double shownAt = 10.0 + (page.shownAt[framesBefore] - 1001.0) / 1000.0;
  EXPECT_GE(shownAt, wakeTime - 1e-9) << "not before the tick's time";
  EXPECT_LT(shownAt, wakeTime + 0.002);
}

// A row's words for assistive technology: what the game says, not what it
// draws.
TEST(WordsOfRow, TheGamesWordsWithoutItsDrawings) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> codes;  // from column 1
    std::string words;
  };
  // Drawing glyphs count as blanks, runs of blanks shrink to one, and blanks at the ends go. A
  // slash stays between letters but goes when it stands apart.
  const std::vector<Case> cases = {
      {"a prompt", {'A', 'N', 'N', ',', ' ', 'T', 'Y', 'P', 'E'}, "ANN, TYPE"},
      {"ore squares and krawls", {' ', ' ', ' ', ' ', 254, 254, 'A', 254, 0, 254}, "A"},
      {"a banner frame", {176, 179, ' ', 'K', 'R', 'A', 'W', 'L', 'S', ' ', 179, 176}, "KRAWLS"},
      {"the compass's diagonals", {' ', ' ', '\\', ' ', 179, ' ', '/'}, ""},
      {"a slash between letters", {'(', 'Y', '/', 'N', ')', '?'}, "(Y/N)?"},
      {"blanks run together", {' ', ' ', '0', ' ', ' ', ' ', 'A', 'N', 'N', ' ', ' '}, "0 ANN"},
      {"a vacated square and a cross", {'N', 'W', 0, 197, 196, 'N', 'E'}, "NW NE"},
      {"a glyph beyond ASCII", {'C', 'A', 'F', 130}, "CAF\xc3\xa9"},
  };
  for (const Case& c : cases) {
    kit::ScreenImage screen;
    screen.columns = 40;
    for (std::size_t i = 0; i < c.codes.size(); ++i) screen.at(7, static_cast<int>(i) + 1) = {c.codes[i], 7};
    EXPECT_EQ(web::wordsOfRow(screen, 7), c.words) << c.what;
  }
}

TEST_F(HostFixture, TheWordsOfAChangedRowGoWithThePictureAndOnlyThen) {
  host.setColumns(40);
  host.putCell(20, 1, {'G', 7});
  host.putCell(20, 2, {'O', 7});
  host.putCell(3, 5, {254, 14});
  page.type(keyDown("KeyA", "a"), 10);
  EXPECT_TRUE(page.words.empty()) << "nothing before the program waits";
  host.waitForEvent();
  // Row 3 holds a drawing alone, so it has no words to send, and rows still blank are not sent
  // either.
  EXPECT_EQ(page.words, (std::vector<std::pair<int, std::string>>{{20, "GO"}}));

  page.words.clear();
  host.putCell(3, 6, {254, 14});  // a picture that changes, words that do not
  host.putCell(21, 1, {'Y', 7});
  page.type(keyDown("KeyB", "b"), 10);
  host.waitForEvent();
  EXPECT_EQ(page.words, (std::vector<std::pair<int, std::string>>{{21, "Y"}}));
}

TEST_F(HostFixture, TheEndBringsBackTheBlankWideScreenAtOnce) {
  host.setColumns(40);
  for (int column = 1; column <= 12; ++column) host.putCell(23, column, {'X', 14});
  host.setBorder(1);
  page.type(keyDown("KeyA", "a"), 10);
  host.waitForEvent();
  page.words.clear();
  const std::size_t frames = page.shown.size();

  host.showStartMode();
  ASSERT_GT(page.shown.size(), frames) << "drawn without another wait";
  // The counter runs along the bytes, so 3, 7, 11 and so on are alpha and must be 0xff. A pixel
  // that was never copied would still have alpha 0.
  EXPECT_TRUE(std::all_of(page.canvas.begin(), page.canvas.end(), [i = 0](std::uint8_t byte) mutable {
    return (i++ % 4 == 3) ? byte == 0xff : byte == 0;
  })) << "every pixel black";
  EXPECT_EQ(page.borders.back(), 0x000000u);
  // Row 23 had words, so its empty text is sent once to clear them.
  EXPECT_EQ(page.words, (std::vector<std::pair<int, std::string>>{{23, ""}}));
  page.type(keyDown("KeyB", "b"), 10);
  page.sleeps.clear();
  host.waitForEvent();
  EXPECT_EQ(page.sleeps, (std::vector<double>{-1.0})) << "no cursor left blinking";
}

}  // namespace
