#include "console/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/program_end.h"
#include "support/fake_host.h"

namespace {

using Change = fakes::FakeHost::ToneChange;

constexpr int G_DIVISOR = 6087;

struct SpeakerTest : ::testing::Test {
  fakes::FakeHost host;
  console::Speaker speaker{host, host};

  // The game's note; returns the virtual tick at which the call came back.
  std::int64_t play() {
    speaker.playNote(1, 200, 'G');
    return host.elapsedTicks();
  }
  // Lets virtual time run on to `tick` while the game is busy elsewhere.
  void runTo(std::int64_t tick) {
    while (host.elapsedTicks() < tick) host.pause(1);  // 1 ms is one tick here
  }
};

TEST(SpeakerNumbers, PitchDivisorAndLengths) {
  struct { int octave; char pitch; int hz; } const kPitches[] = {
      {1, 'G', 196},   // the game's note: 6,272 / 32
      {6, 'A', 7040},  // octave 6 is the table itself
      {0, 'C', 65},    // 65.4 rounds down
      {5, 'D', 2350},  // 2,349.5: a half goes up
      {4, 'E', 1319},  // 1,318.5
      {0, 'B', 123},
  };
  for (const auto& c : kPitches) {
    EXPECT_EQ(console::Speaker::frequencyOf(c.octave, c.pitch), c.hz) << c.octave << c.pitch;
  }
  EXPECT_EQ(console::Speaker::divisorOf(196), G_DIVISOR);  // 6,087.65 truncated

  struct { int tempo; int tone; int silence; } const kLengths[] = {
      {200, 157, 22},  // 120 units: 105 sounding, 15 silent
      {120, 262, 37},
      {32, 984, 139},
      {255, 123, 16},
  };
  for (const auto& c : kLengths) {
    const auto lengths = console::Speaker::lengthsOf(c.tempo);
    EXPECT_EQ(lengths.toneTicks, c.tone) << "tempo " << c.tempo;
    EXPECT_EQ(lengths.silenceTicks, c.silence) << "tempo " << c.tempo;
  }
}

TEST_F(SpeakerTest, OneNoteReturnsAtOnceThenSoundsAndStops) {
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(host.waits, 0);
  EXPECT_TRUE(speaker.running());

  host.runTicksUntilIdle();
  EXPECT_EQ(host.tones, (std::vector<Change>{{1, G_DIVISOR}, {158, 0}}));
  EXPECT_EQ(host.elapsedTicks(), 180) << "157 ticks of tone, 22 of silence, then the player stops";
  EXPECT_FALSE(speaker.running());
}

TEST_F(SpeakerTest, SecondCallReturnsOnTheLastTickOfTheFirstTone) {
  play();
  EXPECT_EQ(play(), 157);
  EXPECT_EQ(host.wakes, 1) << "the tick wakes the waiting caller once, when the rule turns true";

  host.runTicksUntilIdle();
  EXPECT_EQ(host.tones,
            (std::vector<Change>{{1, G_DIVISOR}, {158, 0}, {180, G_DIVISOR}, {337, 0}}));
}

TEST_F(SpeakerTest, CallDuringTheFirstSilenceReturnsOnTheLastTickOfTheSecondTone) {
  play();
  play();
  runTo(165);  // inside the first silence (158..179), the second tone waiting
  EXPECT_EQ(host.tones.back(), (Change{158, 0})) << "the second tone has not started";
  EXPECT_EQ(play(), 180 + 156);
  host.runTicksUntilIdle();
  ASSERT_EQ(host.tones.size(), 6u);
  EXPECT_EQ(host.tones[4], (Change{359, G_DIVISOR}));
}

TEST_F(SpeakerTest, CallAfterThePlayerStoppedReturnsAtOnce) {
  play();
  host.runTicksUntilIdle();
  const auto wakesBefore = host.wakes;
  EXPECT_EQ(play(), 180);
  EXPECT_EQ(host.wakes, wakesBefore);
  EXPECT_TRUE(host.ticking());
  host.runTicksUntilIdle();
  EXPECT_EQ(host.tones.back(), (Change{181 + 157, 0}));
}

TEST_F(SpeakerTest, RunOfFourteenSquaresSoundsOneToneEvery179Ticks) {
  std::vector<std::int64_t> returns;
  for (int square = 0; square < 14; ++square) returns.push_back(play());
  host.runTicksUntilIdle();

  EXPECT_EQ(returns[0], 0);
  for (int i = 1; i < 14; ++i) EXPECT_EQ(returns[i], 157 + 179 * (i - 1)) << "call " << i + 1;

  ASSERT_EQ(host.tones.size(), 28u);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(host.tones[2 * i], (Change{1 + 179 * i, G_DIVISOR})) << "tone " << i + 1;
    EXPECT_EQ(host.tones[2 * i + 1], (Change{158 + 179 * i, 0})) << "silence " << i + 1;
  }
  EXPECT_EQ(host.elapsedTicks(), 14 * 179 + 1);
  EXPECT_EQ(host.wakes, 13);
}

// A device counts ticks a buffer at a time, so the game's thread wakes a few
// ticks after the one on which the rule held, when it may hold no longer.
class BurstWaiter : public console::Waiter {
 public:
  BurstWaiter(fakes::FakeHost& host, int burst) : host_(host), burst_(burst) {}
  void waitForEvent() override {
    for (int i = 0; i < burst_; ++i) host_.pause(1);
  }
  void pause(int milliseconds) override { host_.pause(milliseconds); }
  void wake() override {}

 private:
  fakes::FakeHost& host_;
  int burst_;
};

TEST(SpeakerWakeUps, RuleMetBetweenWakeUpsStillEndsTheWait) {
  constexpr int BURST = 4;
  fakes::FakeHost host;
  BurstWaiter waiter(host, BURST);
  console::Speaker speaker(host, waiter);
  std::vector<std::int64_t> returns;
  for (int square = 0; square < 6; ++square) {
    speaker.playNote(1, 200, 'G');
    returns.push_back(host.elapsedTicks());
  }
  host.runTicksUntilIdle();
  for (int i = 1; i < 6; ++i) {
    const std::int64_t rule = 157 + 179 * (i - 1);
    EXPECT_GE(returns[i], rule) << "call " << i + 1;
    EXPECT_LT(returns[i], rule + BURST) << "call " << i + 1;
  }
  ASSERT_EQ(host.tones.size(), 12u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(host.tones[2 * i].tick, 1 + 179 * i) << "tone " << i + 1;
}

TEST_F(SpeakerTest, StopCutsOffTheToneAndDropsTheQueue) {
  play();
  play();
  runTo(200);  // the second tone sounds, a silence queued behind it
  speaker.stop();
  EXPECT_FALSE(host.ticking());
  EXPECT_EQ(host.tones.back(), (Change{200, 0}));
  EXPECT_FALSE(speaker.running());

  EXPECT_EQ(play(), 200) << "a fresh start after the stop";
  host.runTicksUntilIdle();
  EXPECT_EQ(host.elapsedTicks(), 200 + 180);
}

TEST_F(SpeakerTest, NoteOutsideTheRangesIsAFatalError) {
  struct { int octave; int tempo; char pitch; } const kCases[] = {
      {7, 200, 'G'}, {-1, 200, 'G'}, {1, 31, 'G'}, {1, 256, 'G'}, {1, 200, 'H'}, {1, 200, '#'},
  };
  for (const auto& c : kCases) {
    EXPECT_THROW(speaker.playNote(c.octave, c.tempo, c.pitch), console::FatalError)
        << c.octave << " " << c.tempo << " " << c.pitch;
  }
  EXPECT_FALSE(host.ticking()) << "nothing was queued";
}

// A tone output whose first tick comes from inside the starting call, as a
// device's thread may tick before startTicking has returned; each wait of
// the game's thread lets one more tick pass.
class EagerTicker : public console::ToneOutput, public console::Waiter {
 public:
  void startTicking(console::TickListener& listener) override {
    listener_ = &listener;
    ticking_ = true;
    tick();
  }
  void setTone(int, int) override {}
  void stopNow() override { ticking_ = false; }
  void waitForEvent() override {
    ++waits;
    tick();
  }
  void pause(int) override {}
  void wake() override {}

  int waits = 0;
  int ticks = 0;

 private:
  void tick() {
    if (!ticking_) return;
    ++ticks;
    ticking_ = listener_->onTick();
  }
  console::TickListener* listener_ = nullptr;
  bool ticking_ = false;
};

TEST(SpeakerStart, FirstTickFromInsideTheStartStillLetsTheCallReturnAtOnce) {
  EagerTicker output;
  console::Speaker speaker(output, output);
  speaker.playNote(1, 200, 'G');
  EXPECT_EQ(output.waits, 0) << "the first call waited out its own tone";
  EXPECT_EQ(output.ticks, 1);
  speaker.playNote(1, 200, 'G');
  EXPECT_EQ(output.ticks, 157) << "a later call still returns on the last tick of the tone before";
}

}  // namespace
