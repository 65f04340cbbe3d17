#include "sound/audio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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
#include <functional>
#include <iterator>
#include <memory>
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

sound::AudioSettings deviceSettings() {
  sound::AudioSettings settings;
  settings.deviceAllowed = true;
  settings.sampleRate = 48000;
  settings.bufferSamples = 256;
  settings.quietCloseMilliseconds = 60000;
  settings.closeWaitMilliseconds = 10000;
  return settings;
}

using heard::risingEdges;
using heard::soundStretches;
using heard::Stretch;

// Four notes through the disk device: every sample played, and whether the
// device kept time well enough to play them apart. A machine too busy to
// run the disk writer for tens of milliseconds makes it lose that much
// time, which the notes take from the silences between them (two notes may
// then run into one), or, once past the silence, from the note itself, which
// starts late and is cut to end on time: that says nothing about the sound.
struct HeardRun {
  int rate = 0;
  bool keptTime = false;
  std::vector<std::int16_t> samples;
};

HeardRun playFourNotes() {
  DiskDevice disk;
  HeardRun run;
  {
    sound::Audio audio(deviceSettings());
    SleepingWaiter waiter;
    console::Speaker speaker(audio, waiter);
    // The device opens at a run's first note, on its own thread: a run
    // before it, cut short, opens it for the four notes that follow.
    speaker.playNote(1, 200, 'G');
    speaker.stop();
    if (!eventually([&] { return audio.deviceOpen(); })) return run;
    for (int square = 0; square < 4; ++square) speaker.playNote(1, 200, 'G');
    if (!audio.deviceOpen()) return run;
    run.rate = audio.deviceRate();
    eventually([&] { return !speaker.running(); });
  }  // closing the device completes the file
  run.samples = disk.samples();
  const auto stretches = soundStretches(run.samples);
  run.keptTime = stretches.size() == 4 && std::all_of(stretches.begin(), stretches.end(), [&](const Stretch& tone) {
    return std::abs((tone.end - tone.first) * 1000.0 / run.rate - 269.48) <= 1.0;
  });
  return run;
}

TEST(AudioDevice, RunOfNotesSoundsAtTheirPitchAndLengths) {
  HeardRun run;
  for (int attempt = 0; attempt < 8; ++attempt) {
    run = playFourNotes();
    ASSERT_GT(run.rate, 0) << "SDL's disk driver did not open";
    if (run.keptTime) break;
  }
  ASSERT_TRUE(run.keptTime) << "the disk writer never kept time for four notes";
  const int rate = run.rate;
  const auto& samples = run.samples;

  const auto stretches = soundStretches(samples);
  ASSERT_EQ(stretches.size(), 4u);
  double amplitude = 0;
  for (auto v : samples) amplitude = std::max(amplitude, std::abs(static_cast<double>(v)));
  EXPECT_NEAR(amplitude / 32767, 0.3, 0.01);

  const double msPerSample = 1000.0 / rate;
  // Where the notes start in the samples is the disk writer's pace, which
  // is neither real time nor even on a busy machine: each time it strays
  // past the slack it is pulled back onto the clock, which the silences
  // take up (tone_synth_test.cpp checks the places on a device that keeps
  // time). Here: each note whole, at its pitch, with its edges averaged.
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i + 1));
    const auto& tone = stretches[i];
    EXPECT_NEAR((tone.end - tone.first) * msPerSample, 269.48, 1.0);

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
    sound::Audio audio(deviceSettings());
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
  EXPECT_EXIT(std::exit(cutsOffTheTone([](console::Speaker&) { sound::Audio::silenceFromSignal(); }) ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(AudioDevice, ClosesAfterQuietAndReopensForTheNextNote) {
  DiskDevice disk;
  auto settings = deviceSettings();
  settings.quietCloseMilliseconds = 100;
  sound::Audio audio(settings);
  SleepingWaiter waiter;
  console::Speaker speaker(audio, waiter);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    speaker.playNote(1, 200, 'G');
    EXPECT_TRUE(eventually([&] { return audio.deviceOpen(); }));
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
  void setTone(int divisor, int length) override {
    changes.push_back({ticks.load(), divisor, std::chrono::steady_clock::now()});
    inner_.setTone(divisor, length);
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
  sound::Audio audio(settings);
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

// --- devices that hang or crawl ---------------------------------------------

// A FIFO for SDL's disk driver to write into. Nobody opening it for reading
// makes the device's opening block; held open and never read, with the
// smallest pipe buffer, its writes block within a tenth of a second.
class Fifo {
 public:
  Fifo() {
    std::string dir = (std::filesystem::temp_directory_path() / "krawls-fifo-XXXXXX").string();
    if (mkdtemp(dir.data()) != nullptr) dir_ = dir;
    path_ = dir_ + "/device";
    mkfifo(path_.c_str(), 0600);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~Fifo() {
    if (reader_ >= 0) close(reader_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  void holdOpenUnread() {
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fcntl(reader_, F_SETPIPE_SZ, 4096);
  }
  // Opens the FIFO and reads it from now on, on a thread of its own that
  // the process's exit ends; the samples read so far.
  std::function<std::vector<std::int16_t>()> startReading() {
    auto heard = std::make_shared<std::pair<std::mutex, std::vector<std::int16_t>>>();
    std::thread([path = path_, heard] {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      std::int16_t buffer[512];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(heard->first);
        heard->second.insert(heard->second.end(), buffer, buffer + got / 2);
      }
    }).detach();
    return [heard] {
      std::lock_guard lock(heard->first);
      return heard->second;
    };
  }

 private:
  std::string dir_;
  std::string path_;
  int reader_ = -1;
};

sound::AudioSettings hangingDeviceSettings() {
  auto settings = deviceSettings();
  settings.closeWaitMilliseconds = 300;
  return settings;
}

// A scenario in a child process of its own (a device left hanging stays
// there), ended by a watchdog where it would hang for good (not by a
// signal, which a hanging device may have left blocked): what went wrong,
// or nothing.
using Scenario = std::function<std::string()>;
void runAlone(const Scenario& scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(40));
          std::fputs("still running after 40 s", stderr);
          _exit(124);
        }).detach();
        const std::string problem = scenario();
        std::fputs(problem.c_str(), stderr);
        std::fflush(stderr);
        _exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Eight squares' notes: what went wrong with their pace, or nothing. The
// rule spaces the last call 7 x 179 ticks (2.15 s) after the first.
std::string runKeepsThePace(console::Speaker& speaker) {
  constexpr int NOTES = 8;
  const auto start = std::chrono::steady_clock::now();
  for (int square = 0; square < NOTES; ++square) speaker.playNote(1, 200, 'G');
  const double took = secondsSince(start);
  const double rule = 179.0 * (NOTES - 2) * TICK_SECONDS + 157.0 * TICK_SECONDS;
  if (took > rule + 1.0) return "eight squares took " + std::to_string(took) + " s, the rule's " + std::to_string(rule);
  if (!eventually([&] { return !speaker.running(); })) return "the last note never ended";
  return "";
}

// How long the end takes; it may leave the device, but within its bound.
std::string endsInTime(std::unique_ptr<sound::Audio>& audio) {
  const auto start = std::chrono::steady_clock::now();
  audio.reset();
  const double took = secondsSince(start);
  if (took > 0.3 + 1.0) return "the end waited " + std::to_string(took) + " s for the device";
  return "";
}

TEST(AudioHangingDevice, AStalledOrSlowDeviceNeverSetsThePaceNorHoldsUpTheEnd) {
  struct {
    const char* name;
    std::function<void(Fifo&)> prepare;
  } const kCases[] = {
      {"a device whose writes block for good", [](Fifo& fifo) { fifo.holdOpenUnread(); }},
      {"a device ten times slower than its clock",
       [](Fifo&) {
         // A file of its own, written a buffer every 50 ms instead of every 5.
         setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
         setenv("SDL_DISKAUDIODELAY", "50", 1);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    runAlone([&c]() -> std::string {
      Fifo fifo;
      c.prepare(fifo);
      auto audio = std::make_unique<sound::Audio>(hangingDeviceSettings());
      SleepingWaiter waiter;
      console::Speaker speaker(*audio, waiter);
      speaker.playNote(1, 200, 'G');
      if (!eventually([&] { return audio->deviceOpen(); })) return "the device did not open";
      if (const auto problem = runKeepsThePace(speaker); !problem.empty()) return problem;
      speaker.stop();
      return endsInTime(audio);
    });
  }
}

TEST(AudioHangingDevice, ADeviceThatNeverOpensHoldsUpNeitherTheRunNorTheEndNorASignal) {
  runAlone([]() -> std::string {
    Fifo fifo;  // nobody reads it: SDL's opening of it never returns
    auto audio = std::make_unique<sound::Audio>(hangingDeviceSettings());
    SleepingWaiter waiter;
    console::Speaker speaker(*audio, waiter);
    const auto start = std::chrono::steady_clock::now();
    speaker.playNote(1, 200, 'G');
    if (secondsSince(start) > 0.5) return "the first note waited for the device";
    if (audio->deviceOpen()) return "a device opened";

    // A termination signal reaches the game's thread meanwhile.
    static std::atomic<bool> caught{false};
    struct sigaction action{};
    action.sa_handler = [](int) { caught.store(true); };
    sigaction(SIGTERM, &action, nullptr);
    kill(getpid(), SIGTERM);
    if (!eventually([] { return caught.load(); }, std::chrono::milliseconds(2000))) {
      return "SIGTERM was not taken while the device was opening";
    }

    if (const auto problem = runKeepsThePace(speaker); !problem.empty()) return problem;
    speaker.stop();
    return endsInTime(audio);
  });
}

TEST(AudioHangingDevice, ADeviceThatOpensLateSoundsTheRunInProgress) {
  runAlone([]() -> std::string {
    Fifo fifo;
    auto audio = std::make_unique<sound::Audio>(hangingDeviceSettings());
    SleepingWaiter waiter;
    console::Speaker speaker(*audio, waiter);
    speaker.playNote(1, 200, 'G');
    if (audio->deviceOpen()) return "a device opened before anyone read it";
    const auto heard = fifo.startReading();  // the device's opening returns now
    // The squares go on meanwhile; the device joins the run in progress.
    for (int square = 0; square < 40 && !audio->deviceOpen(); ++square) speaker.playNote(1, 200, 'G');
    if (!audio->deviceOpen()) return "the device never opened";
    for (int square = 0; square < 3; ++square) speaker.playNote(1, 200, 'G');
    if (!eventually([&] { return !speaker.running(); })) return "the last note never ended";
    const auto samples = heard();
    const auto loud = std::count_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
    if (loud < 10000) return "the device sounded " + std::to_string(loud) + " samples of tone";
    speaker.stop();
    return endsInTime(audio);
  });
}

TEST(AudioHangingDevice, ADeviceThatStallsAndGoesOnSoundsTheRunAgainAtItsPace) {
  runAlone([]() -> std::string {
    Fifo fifo;
    fifo.holdOpenUnread();
    auto audio = std::make_unique<sound::Audio>(hangingDeviceSettings());
    SleepingWaiter waiter;
    console::Speaker speaker(*audio, waiter);
    speaker.playNote(1, 200, 'G');
    if (!eventually([&] { return audio->deviceOpen(); })) return "the device did not open";
    // Stalled: its writes block, and the squares go on at the rule's pace.
    if (const auto problem = runKeepsThePace(speaker); !problem.empty()) return problem;
    const auto heard = fifo.startReading();  // the device's writes go through again
    const std::int64_t before = audio->samplesRendered();
    if (const auto problem = runKeepsThePace(speaker); !problem.empty()) return problem;
    if (audio->samplesRendered() - before < 48000) return "the device did not go on";
    const auto samples = heard();
    const auto loud = std::count_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
    if (loud < 10000) return "the device sounded " + std::to_string(loud) + " samples of tone";
    speaker.stop();
    return endsInTime(audio);
  });
}

}  // namespace
