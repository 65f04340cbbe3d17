#include "platform/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/speaker.h"
#include "support/heard_tones.h"
#include "support/sleeping_waiter.h"

namespace {

constexpr double TICK_SECONDS = 2048.0 / 1193180.0;

using fakes::SleepingWaiter;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// SDL's disk driver writes exactly the samples a device would play.
class DiskDevice {
 public:
  DiskDevice() {
    std::string name = (std::filesystem::temp_directory_path() / "krawls-audio-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    path_ = name;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~DiskDevice() { unlink(path_.c_str()); }
  DiskDevice(const DiskDevice&) = delete;
  DiskDevice& operator=(const DiskDevice&) = delete;

  std::vector<std::int16_t> samples() const { return heard::readSamples(path_); }

 private:
  std::string path_;
};

platform::AudioSettings deviceSettings() {
  platform::AudioSettings settings;
  settings.deviceAllowed = true;
  settings.sampleRate = 48000;
  settings.bufferSamples = 256;
  settings.quietCloseMilliseconds = 60000;
  return settings;
}

using heard::risingEdges;
using heard::soundStretches;
using heard::Stretch;

// Four notes through the disk device: where each playNote returned (in
// samples rendered by then) and every sample played.
struct HeardRun {
  int rate = 0;
  std::vector<std::int64_t> returns;
  std::vector<std::int16_t> samples;
};

HeardRun playFourNotes() {
  DiskDevice disk;
  HeardRun run;
  {
    platform::Audio audio(deviceSettings());
    SleepingWaiter waiter;
    console::Speaker speaker(audio, waiter);
    for (int square = 0; square < 4; ++square) {
      speaker.playNote(1, 200, 'G');
      run.returns.push_back(audio.samplesRendered());
    }
    if (!audio.deviceOpen()) return run;
    run.rate = audio.deviceRate();
    eventually([&] { return !speaker.running(); });
  }  // closing the device completes the file
  run.samples = disk.samples();
  return run;
}

std::int64_t sampleOfTick(std::int64_t tick, int rate) { return tick * 2048 * rate / 1193180; }

// Each later call returns on the last tick of the tone before (tick 0 being
// the first tone's first). The game's thread then has the silence, 22
// ticks, to queue the next note; a machine too busy to wake it that soon
// plays the notes apart, which says nothing about the sound.
bool keptUp(const HeardRun& run) {
  for (std::size_t i = 1; i < run.returns.size(); ++i) {
    const std::int64_t ruleTick = 156 + 179 * static_cast<std::int64_t>(i - 1);
    if (run.returns[i] >= sampleOfTick(ruleTick + 22, run.rate)) return false;
  }
  return true;
}

TEST(AudioDevice, RunOfNotesSoundsAtTheirPitchAndLengths) {
  HeardRun run;
  for (int attempt = 0; attempt < 4; ++attempt) {
    run = playFourNotes();
    ASSERT_GT(run.rate, 0) << "SDL's disk driver did not open";
    if (keptUp(run)) break;
  }
  ASSERT_TRUE(keptUp(run)) << "the test's thread never woke within a silence of its time";
  const int rate = run.rate;
  const auto& samples = run.samples;
  // Not before the rule's tick either; the device renders a buffer at a
  // time, so the count read on return may lag by the buffer in hand.
  for (std::size_t i = 1; i < run.returns.size(); ++i) {
    const std::int64_t ruleTick = 156 + 179 * static_cast<std::int64_t>(i - 1);
    EXPECT_GE(run.returns[i], sampleOfTick(ruleTick, rate) - 2 * deviceSettings().bufferSamples) << "call " << i + 1;
  }

  const auto stretches = soundStretches(samples);
  ASSERT_EQ(stretches.size(), 4u);
  double amplitude = 0;
  for (auto v : samples) amplitude = std::max(amplitude, std::abs(static_cast<double>(v)));
  EXPECT_NEAR(amplitude / 32767, 0.3, 0.01);

  const double msPerSample = 1000.0 / rate;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i + 1));
    const auto& tone = stretches[i];
    EXPECT_NEAR((tone.end - tone.first) * msPerSample, 269.48, 1.0);
    if (i + 1 < stretches.size()) {
      EXPECT_NEAR((stretches[i + 1].first - tone.end) * msPerSample, 37.76, 1.0);
    }
    const auto edges = risingEdges(samples, tone, amplitude);
    ASSERT_GE(edges.size(), 50u);
    const double hz = (edges.size() - 1) * rate / (edges.back() - edges.front());
    EXPECT_NEAR(hz, 196.02, 196.02 * 0.001);
    // A period is 244.87 samples, so nearly every edge falls inside a sample,
    // which then holds a value between the two levels.
    const auto inBetween = std::count_if(samples.begin() + tone.first, samples.begin() + tone.end,
                                         [&](std::int16_t v) { return std::abs(v) < amplitude * 0.99; });
    EXPECT_GE(inBetween, static_cast<long>(edges.size() * 3 / 2)) << "edges are not averaged";
  }
}

// Plays one note and cuts it off with `silence` once some of it has been
// heard; true when nothing sounds from then on.
template <typename Silence>
bool cutsOffTheTone(Silence silence) {
  DiskDevice disk;
  std::int64_t silentFrom = 0;
  {
    platform::Audio audio(deviceSettings());
    SleepingWaiter waiter;
    console::Speaker speaker(audio, waiter);
    speaker.playNote(1, 200, 'G');
    if (!eventually([&] { return audio.samplesRendered() > 4800; })) return false;
    silence(speaker);
    silentFrom = audio.samplesRendered();
    if (!eventually([&] { return audio.samplesRendered() > silentFrom + 9600; })) return false;
  }
  const auto samples = disk.samples();
  const auto stretches = soundStretches(samples);
  // The file may begin with silence SDL wrote before the device started;
  // the tone begins on the run's first sample.
  if (stretches.size() != 1) return false;
  const auto heard = static_cast<std::int64_t>(stretches[0].end - stretches[0].first);
  // A buffer the device was filling when the tone was cut may still carry
  // its first samples: the silence starts within that one buffer.
  const std::int64_t inFlight = deviceSettings().bufferSamples;
  return heard <= silentFrom + inFlight && samples.size() > stretches[0].end + 9000;
}

TEST(AudioDevice, EndingTheProgramSilencesASoundingToneAtOnce) {
  EXPECT_TRUE(cutsOffTheTone([](console::Speaker& speaker) { speaker.stop(); }));
}

TEST(AudioDeathTest, SignalHandlerHookSilencesASoundingTone) {
  // The hook's flag is one-way for the whole process: try it in a child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(cutsOffTheTone([](console::Speaker&) { platform::Audio::silenceFromSignal(); }) ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(AudioDevice, ClosesAfterQuietAndReopensForTheNextNote) {
  DiskDevice disk;
  auto settings = deviceSettings();
  settings.quietCloseMilliseconds = 100;
  platform::Audio audio(settings);
  SleepingWaiter waiter;
  console::Speaker speaker(audio, waiter);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    speaker.playNote(1, 200, 'G');
    EXPECT_TRUE(audio.deviceOpen());
    EXPECT_TRUE(eventually([&] { return !speaker.running(); }));
    EXPECT_TRUE(eventually([&] { return !audio.deviceOpen(); }));
  }
}

// Counts the ticks that reach the player and notes the tick of each tone
// change, so pacing is judged by tick numbers.
class TickCounter : public console::ToneOutput, public console::TickListener {
 public:
  explicit TickCounter(console::ToneOutput& inner) : inner_(inner) {}
  void startTicking(console::TickListener& listener) override {
    player_ = &listener;
    inner_.startTicking(*this);
  }
  void setTone(int divisor) override {
    changes.push_back({ticks.load(), divisor, std::chrono::steady_clock::now()});
    inner_.setTone(divisor);
  }
  void stopNow() override { inner_.stopNow(); }
  bool onTick() override {
    ++ticks;
    return player_->onTick();
  }

  struct Change {
    std::int64_t tick;
    int divisor;
    std::chrono::steady_clock::time_point when;
  };
  std::vector<Change> changes;  // written on the tick's thread only
  std::atomic<std::int64_t> ticks{0};

 private:
  console::ToneOutput& inner_;
  console::TickListener* player_ = nullptr;
};

TEST(AudioTimer, WithoutADeviceTheTimerKeepsThePace) {
  auto settings = deviceSettings();
  settings.deviceAllowed = false;
  platform::Audio audio(settings);
  TickCounter counter(audio);
  SleepingWaiter waiter;
  console::Speaker speaker(counter, waiter);

  constexpr int NOTES = 5;
  std::vector<std::int64_t> returnTicks;
  const auto before = std::chrono::steady_clock::now();  // the timer starts after this
  for (int square = 0; square < NOTES; ++square) {
    speaker.playNote(1, 200, 'G');
    returnTicks.push_back(counter.ticks.load());
  }
  EXPECT_FALSE(audio.deviceOpen());
  ASSERT_TRUE(eventually([&] { return !speaker.running(); }));

  // The wait rule in ticks; the game's thread may only lag behind it.
  constexpr std::int64_t WAKE_LAG_TICKS = 60;    // the game's thread, woken
  constexpr std::int64_t TIMER_LATE_TICKS = 40;  // the timer thread, at one tick
  EXPECT_EQ(returnTicks[0], 0);
  for (int i = 1; i < NOTES; ++i) {
    const std::int64_t rule = 157 + 179 * (i - 1);
    EXPECT_GE(returnTicks[i], rule) << "call " << i + 1;
    EXPECT_LE(returnTicks[i], rule + WAKE_LAG_TICKS) << "call " << i + 1;
  }

  ASSERT_EQ(counter.changes.size(), 2u * NOTES);
  const auto& first = counter.changes[0];
  for (int i = 0; i < NOTES; ++i) {
    const auto& tone = counter.changes[2 * i];
    EXPECT_EQ(tone.tick, 1 + 179 * i);
    EXPECT_EQ(tone.divisor, 6087);
    EXPECT_EQ(counter.changes[2 * i + 1].tick, 158 + 179 * i);
    // Wall time, in ticks: deadlines are never early (counted from before
    // the timer started, so a late first tone cannot make the rest look
    // early), and a late one does not shift the rest. Generous upper bound
    // for a loaded machine.
    const double sinceBefore = std::chrono::duration<double>(tone.when - before).count() / TICK_SECONDS;
    EXPECT_GE(sinceBefore, 179.0 * i) << "tone " << i + 1;
    const double sinceFirst = std::chrono::duration<double>(tone.when - first.when).count() / TICK_SECONDS;
    EXPECT_LE(sinceFirst, 179.0 * i + TIMER_LATE_TICKS) << "tone " << i + 1;
  }
}

}  // namespace
