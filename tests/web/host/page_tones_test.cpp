// The page's tick and tones: every tick run a little ahead of the clock, each
// tone scheduled at its tick's exact time, the run held at a tick that
// wakes the game.
#include "web/page_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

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
      EXPECT_NEAR(page.tones[i].at, origin + ticks[i] * PageTones::TICK_SECONDS, 1e-9);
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
  const double started = page.milliseconds / 1000;
  tones.runDueTicks();
  EXPECT_EQ(player.ticks, 21) << "no tick after the one that woke the game";
  EXPECT_FALSE(tones.millisecondsToRefill()) << "no timer for held ticks";
  const auto time = tones.takeWakeTime();
  ASSERT_TRUE(time);
  EXPECT_DOUBLE_EQ(*time, started + PageTones::START_DELAY_SECONDS + 20 * PageTones::TICK_SECONDS);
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

// The page had stood open for a while before the run (the audio clock
// started later than the page's), and the context stops mid-run for a
// second, then runs again: the run keeps the page's pace throughout, the
// tones scheduled ahead are dropped as it stops, none is scheduled while it
// is stopped, and those after it come at their ticks' times on the audio
// clock as it is now.
TEST(PageTones, AnAudioContextStoppingMidRunNeitherStallsNorShiftsTheRun) {
  web_test::FakePage page;
  page.milliseconds = 20000;
  page.audioSeconds = 0.5;
  PageTones tones(page);
  std::map<int, int> script;
  for (int note = 0; note < 13; ++note) {
    script[1 + 179 * note] = 6087;
    script[158 + 179 * note] = 0;
  }
  ScriptedPlayer player(tones, script, 179 * 13);
  std::vector<double> tickPage(179 * 13 + 1);
  player.onEachTick = [&](int tick) { tickPage[static_cast<std::size_t>(tick)] = page.milliseconds; };
  tones.startTicking(player);
  const double started = page.milliseconds;
  const double origin = started / 1000 + PageTones::START_DELAY_SECONDS;
  for (int step = 0; step < 200 && tones.millisecondsToRefill(); ++step) {
    tones.runDueTicks();
    page.advance(10);
  }
  const std::size_t beforeStop = page.tones.size();
  const double audioAtStop = *page.audioSeconds;
  page.audioSeconds.reset();  // suspended, interrupted or closed
  for (int step = 0; step < 100; ++step) {
    tones.runDueTicks();
    page.advance(10);
  }
  EXPECT_EQ(page.silences, 1) << "the tones scheduled ahead are dropped";
  EXPECT_EQ(page.tones.size(), beforeStop) << "nothing scheduled while it is stopped";
  page.audioSeconds = audioAtStop;  // running again, its clock a second behind
  const double offset = audioAtStop - page.milliseconds / 1000;
  runToTheEnd(page, tones, 10.0);
  EXPECT_EQ(player.ticks, 179 * 13 + 1);
  // The run ended on the page's clock when its ticks said, less the
  // lookahead: the stop held nothing up.
  EXPECT_NEAR(page.milliseconds - started,
              (PageTones::START_DELAY_SECONDS + (179 * 13 + 1) * PageTones::TICK_SECONDS - PageTones::LOOKAHEAD_SECONDS) * 1000,
              20.0);
  ASSERT_GT(page.tones.size(), beforeStop);
  for (std::size_t i = beforeStop; i < page.tones.size(); ++i) {
    SCOPED_TRACE(i);
    const double tickTime = page.tones[i].at - offset;
    const double tick = (tickTime - origin) / PageTones::TICK_SECONDS;
    EXPECT_NEAR(tick, std::round(tick), 1e-6) << "on a tick";
    EXPECT_TRUE(script.count(static_cast<int>(std::lround(tick)))) << "a change of the script";
  }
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
