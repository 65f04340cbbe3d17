// The page's tick and tones: every tick run a little ahead of the clock, each
// tone scheduled at its tick's exact time, the run held at a tick that
// wakes the game.
#include "web/page_tones.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "fake_page.h"

namespace {

using web::PageTones;

// A player that sets the tones of `script` at their ticks and ends the run
// at `last`.
struct ScriptedPlayer : console::TickListener {
  PageTones& tones;
  std::map<int, int> script;  // tick: divisor
  int last;
  int ticks = 0;
  std::function<void(int)> onEachTick = [](int) {};

  ScriptedPlayer(PageTones& t, std::map<int, int> s, int l) : tones(t), script(std::move(s)), last(l) {}
  bool onTick() override {
    const int tick = ticks++;
    if (const auto found = script.find(tick); found != script.end()) tones.setTone(found->second, 0);
    onEachTick(tick);
    return tick < last;
  }
};

// Runs the ticks as the host does, every `step` milliseconds, until the run ends.
void runToTheEnd(web_test::FakePage& page, PageTones& tones, double step) {
  for (int looks = 0; looks < 100000 && tones.millisecondsToRefill(); ++looks) {
    tones.runDueTicks();
    page.advance(step);
  }
}

TEST(PageTones, EachToneIsScheduledAtItsTicksTimeOnTheAudioClock) {
  for (const double step : {1.0, 17.0, 90.0}) {
    SCOPED_TRACE(step);
    web_test::FakePage page;
    page.audioSeconds = 3.0;
    PageTones tones(page);
    ScriptedPlayer player(tones, {{1, 6087}, {158, 0}, {180, 6087}, {337, 0}}, 358);
    tones.startTicking(player);
    const double origin = 3.0 + PageTones::START_DELAY_SECONDS;
    runToTheEnd(page, tones, step);
    EXPECT_EQ(player.ticks, 359);
    ASSERT_EQ(page.tones.size(), 4u);
    const int ticks[] = {1, 158, 180, 337};
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(page.tones[i].at, origin + ticks[i] * PageTones::TICK_SECONDS);
      EXPECT_NEAR(page.tones[i].frequency, i % 2 == 0 ? 196.02 : 0.0, 0.01);
    }
  }
}

TEST(PageTones, TicksRunNoFurtherThanTheLookaheadPastTheClock) {
  web_test::FakePage page;
  page.audioSeconds = 1.0;
  PageTones tones(page);
  ScriptedPlayer player(tones, {}, 100000);
  double lastTickTime = 0;
  player.onEachTick = [&](int tick) {
    lastTickTime = 1.0 + PageTones::START_DELAY_SECONDS + tick * PageTones::TICK_SECONDS;
  };
  tones.startTicking(player);
  tones.runDueTicks();
  EXPECT_LT(lastTickTime, 1.0 + PageTones::LOOKAHEAD_SECONDS);
  EXPECT_GT(lastTickTime, 1.0 + PageTones::LOOKAHEAD_SECONDS - PageTones::TICK_SECONDS);
  // The host is asked back before the lookahead runs short.
  const auto refill = tones.millisecondsToRefill();
  ASSERT_TRUE(refill);
  EXPECT_NEAR(*refill, (PageTones::LOOKAHEAD_SECONDS - PageTones::REFILL_SECONDS) * 1000, 2.0);
}

TEST(PageTones, WithoutSoundTheTicksFollowThePagesClockSilently) {
  web_test::FakePage page;
  PageTones tones(page);
  ScriptedPlayer player(tones, {{1, 6087}, {158, 0}}, 179);
  tones.startTicking(player);
  const double started = page.milliseconds;
  runToTheEnd(page, tones, 5.0);
  EXPECT_EQ(player.ticks, 180);
  EXPECT_TRUE(page.tones.empty());
  // The run took its 180 ticks of the page's clock, less the lookahead.
  EXPECT_NEAR(page.milliseconds - started,
              (PageTones::START_DELAY_SECONDS + 180 * PageTones::TICK_SECONDS - PageTones::LOOKAHEAD_SECONDS) * 1000,
              10.0);
}

TEST(PageTones, ATickThatWakesTheGameHoldsTheTicksAfterIt) {
  web_test::FakePage page;
  page.audioSeconds = 2.0;
  PageTones tones(page);
  ScriptedPlayer player(tones, {}, 1000);
  player.onEachTick = [&](int tick) {
    if (tick == 20) tones.holdForWake();
  };
  tones.holdForWake();  // outside a tick: nothing to hold
  ASSERT_FALSE(tones.takeWakeTime());
  tones.startTicking(player);
  tones.runDueTicks();
  EXPECT_EQ(player.ticks, 21) << "no tick after the one that woke the game";
  EXPECT_FALSE(tones.millisecondsToRefill()) << "no timer for held ticks";
  const auto time = tones.takeWakeTime();
  ASSERT_TRUE(time);
  EXPECT_DOUBLE_EQ(*time, 2.0 + PageTones::START_DELAY_SECONDS + 20 * PageTones::TICK_SECONDS);
  tones.runDueTicks();
  EXPECT_GT(player.ticks, 21) << "the ticks go on once the game has answered";
}

TEST(PageTones, AfterASleepPastTheLookaheadTheRunGoesOnFromNow) {
  web_test::FakePage page;
  page.audioSeconds = 1.0;
  PageTones tones(page);
  ScriptedPlayer player(tones, {{120, 6087}}, 1000);
  tones.startTicking(player);
  tones.runDueTicks();
  page.advance(2000);  // a hidden tab's throttled timer
  tones.runDueTicks();
  ASSERT_EQ(page.tones.size(), 1u);
  EXPECT_GE(page.tones[0].at, *page.audioSeconds) << "no tone scheduled in the past";
  EXPECT_LE(page.tones[0].at, *page.audioSeconds + PageTones::LOOKAHEAD_SECONDS);
}

TEST(PageTones, StoppingSilencesAtOnceAndEndsTheRun) {
  web_test::FakePage page;
  page.audioSeconds = 1.0;
  PageTones tones(page);
  ScriptedPlayer player(tones, {{1, 6087}}, 1000);
  tones.startTicking(player);
  tones.runDueTicks();
  tones.stopNow();
  EXPECT_EQ(page.silences, 1);
  EXPECT_FALSE(tones.millisecondsToRefill());
  const int ticks = player.ticks;
  page.advance(500);
  tones.runDueTicks();
  EXPECT_EQ(player.ticks, ticks);
}

}  // namespace
