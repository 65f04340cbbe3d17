// The sound against a stand-in SDL2 (standin_sdl.cpp) whose device keeps
// time, runs fast, takes a byte a call, opens at 0 Hz, cannot open, hangs
// or crashes: the run keeps the ticks' pace on every one, every note that
// is heard is whole, and the end never waits long for the library.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/speaker.h"
#include "sdl/sdl_library.h"
#include "sound/audio.h"
#include "support/heard_tones.h"
#include "support/sleeping_waiter.h"

namespace {

using Clock = std::chrono::steady_clock;
using fakes::SleepingWaiter;

constexpr double TICK_MS = 2048.0 * 1000.0 / 1193180.0;
constexpr int RATE = 48000;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// What the stand-in's device was given, and the moment of each call.
class Recording {
 public:
  explicit Recording(const char* behaviour) {
    path_ = (std::filesystem::temp_directory_path() / ("krawls-standin-" + std::to_string(getpid()))).string();
    setenv("KRAWLS_STANDIN_SDL", behaviour, 1);
    setenv("KRAWLS_STANDIN_SDL_RECORD", path_.c_str(), 1);
  }
  ~Recording() {
    unlink(path_.c_str());
    unlink((path_ + ".calls").c_str());
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  std::vector<std::int16_t> samples() const { return heard::readSamples(path_); }

 private:
  std::string path_;
};

sound::AudioSettings deviceSettings() {
  sound::AudioSettings settings;
  settings.quietCloseMilliseconds = 60000;
  settings.closeWaitMilliseconds = 300;
  return settings;
}

// The times at which each call of a run of `notes` returned.
std::vector<Clock::time_point> playRun(console::Speaker& speaker, int notes) {
  std::vector<Clock::time_point> returns;
  for (int k = 0; k < notes; ++k) {
    speaker.playNote(1, 200, 'G');
    returns.push_back(Clock::now());
  }
  return returns;
}

// What went wrong with the pace of a run's returns, or nothing: call k
// (from the second) returns 157 + 179 x (k - 2) ticks after the first,
// never much sooner (a device that set the pace would bring them eight
// times sooner; a tenth less allows for the game's thread held up between
// starting the ticks and noting the first return), and the run is not much
// longer than the rule's (a generous bound, for a loaded machine).
std::string paceProblem(const std::vector<Clock::time_point>& returns) {
  for (std::size_t k = 1; k < returns.size(); ++k) {
    const double since = msBetween(returns[0], returns[k]);
    const double rule = (157 + 179.0 * static_cast<double>(k - 1)) * TICK_MS;
    if (since < rule * 0.9) {
      return "call " + std::to_string(k + 1) + " came " + std::to_string(since) + " ms after the first, the rule " +
             std::to_string(rule);
    }
  }
  const double took = msBetween(returns.front(), returns.back());
  const double rule = (157 + 179.0 * static_cast<double>(returns.size() - 2)) * TICK_MS;
  if (took < rule * 0.9 || took > rule + 1000.0) return "the run took " + std::to_string(took) + " ms, the rule " + std::to_string(rule);
  return "";
}

TEST(StandInSdl, ExportsEveryFunctionTheLoaderAsksFor) { EXPECT_EQ("", sdl::sdlLibraryProblem(STANDIN_SDL_FILE)); }

// A device that keeps time, one that asks eight times too fast and one that
// asks a byte a call: the pace is the ticks', and every note is heard whole,
// 157 ticks of samples, the fast device's with silence between.
TEST(StandInSdl, ThePaceIsTheTicksAndEveryNoteIsWholeOnAnyDevice) {
  const int toneSamples = static_cast<int>(std::llround(157 * TICK_MS * RATE / 1000.0));
  const int silenceSamples = static_cast<int>(std::llround(22 * TICK_MS * RATE / 1000.0));
  for (const char* behaviour : {"steady", "fast", "one-byte"}) {
    SCOPED_TRACE(behaviour);
    constexpr int NOTES = 6;
    std::string pace;
    std::vector<std::int16_t> samples;
    // A machine too busy to wake the tick thread within a few milliseconds
    // cuts a note, which says nothing of the sound: such a run is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Recording recording(behaviour);
      {
        sound::Audio audio(deviceSettings());
        SleepingWaiter waiter;
        console::Speaker speaker(audio, waiter);
        // The device opens with a run's first note; this run is cut short.
        speaker.playNote(1, 200, 'G');
        speaker.stop();
        ASSERT_TRUE(eventually([&] { return audio.deviceOpen(); })) << audio.silenceReason();
        ASSERT_EQ(audio.deviceRate(), RATE);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pace = paceProblem(playRun(speaker, NOTES));
        ASSERT_TRUE(eventually([&] { return !speaker.running(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      samples = recording.samples();
      const auto notes = heard::soundStretches(samples);
      const bool whole = notes.size() >= NOTES && std::all_of(notes.end() - NOTES, notes.end(), [&](heard::Stretch n) {
                           return std::abs(static_cast<int>(n.end - n.first) - toneSamples) <= 1;
                         });
      if (whole) break;
    }
    EXPECT_EQ("", pace);
    const auto notes = heard::soundStretches(samples);
    ASSERT_GE(notes.size(), static_cast<std::size_t>(NOTES));
    for (std::size_t k = notes.size() - NOTES; k < notes.size(); ++k) {
      SCOPED_TRACE("note " + std::to_string(k));
      EXPECT_NEAR(static_cast<double>(notes[k].end - notes[k].first), toneSamples, 1.0);
      EXPECT_NEAR(heard::pitchOf(samples, notes[k], sound::ToneSynth::AMPLITUDE, RATE), 196.02, 196.02 * 0.001);
      // The silence before it: 22 ticks, less what the device's calls
      // wandered before they were pulled back onto the clock.
      if (k + NOTES > notes.size()) {
        const int slack = static_cast<int>(sound::ToneSynth::SLACK * RATE / 1'000'000'000);
        EXPECT_GE(static_cast<int>(notes[k].first - notes[k - 1].end), silenceSamples - slack);
      }
    }
  }
}

// A scenario in a child process of its own (a library left hanging stays
// there, and one that crashes takes the process), ended by a watchdog where
// it would hang for good: what went wrong, or nothing.
void runAlone(const std::function<std::string()>& scenario) {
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

// The library loads, starts, opens or closes for ever, takes its lock for
// ever, opens at 0 Hz or not at all: the run keeps its pace on the ticks,
// the end waits at most its bound, and the reason for the silence says
// what the library was doing.
TEST(StandInSdl, ALibraryThatHangsOrFailsHoldsUpNeitherTheRunNorTheEnd) {
  struct {
    const char* behaviour;
    const char* silence;  // the reason given, "" for sound
  } const kCases[] = {
      {"hang-constructor", "SDL2 was still loading"},
      {"hang-init", "SDL's audio was still starting"},
      {"hang-open", "the stand-in audio driver was still opening a device"},
      {"hang-close", ""},
      {"hang-lock", ""},
      {"zero-hz", "the stand-in audio driver gave a device that plays 0 samples a second"},
      {"fail-open", "the stand-in audio driver could not open a device (no device here)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.behaviour);
    runAlone([&c]() -> std::string {
      Recording recording(c.behaviour);
      auto audio = std::make_unique<sound::Audio>(deviceSettings());
      SleepingWaiter waiter;
      console::Speaker speaker(*audio, waiter);
      const std::string pace = paceProblem(playRun(speaker, 8));
      if (!pace.empty()) return pace;
      if (!eventually([&] { return !speaker.running(); })) return "the last note never ended";
      if (std::string(c.silence).empty() && !audio->deviceOpen()) return "no device: " + audio->silenceReason();
      if (audio->silenceReason() != c.silence) return "silent because \"" + audio->silenceReason() + "\"";
      speaker.stop();
      const auto start = Clock::now();
      audio.reset();
      const double took = msBetween(start, Clock::now());
      if (took > 300 + 1000) return "the end waited " + std::to_string(took) + " ms for the library";
      return "";
    });
  }
}

TEST(StandInSdlDeathTest, ACrashInTheLibraryEndsTheProgramByItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* behaviour : {"crash-constructor", "crash-callback"}) {
    SCOPED_TRACE(behaviour);
    EXPECT_EXIT(
        {
          // The fault's own default, as in a program without a handler of
          // its own (a sanitizer would report it instead): the library's
          // threads must not hold it back.
          signal(SIGSEGV, SIG_DFL);
          Recording recording(behaviour);
          sound::Audio audio(deviceSettings());
          SleepingWaiter waiter;
          console::Speaker speaker(audio, waiter);
          playRun(speaker, 8);
          _exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
  }
}

}  // namespace
