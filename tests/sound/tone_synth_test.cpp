// The synthesis on a virtual clock: a device simulated by calls at chosen
// moments, the tick thread by changes told at their ticks' times (or late).
// Each note must start at the sample for its tick on the device's own
// timeline, at most 10 ms after it, and last exactly 157 ticks of samples,
// whatever the device's pace. The timeline lies a fixed lag behind the
// ticks (ToneSynth::lagBehind): a sample is rendered that long after its
// moment, so that every change in it is known by then.
#include "sound/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/tick_timer.h"
#include "support/heard_tones.h"

namespace {

using sound::Nanoseconds;
using sound::TickTimer;
using sound::ToneSynth;

constexpr int RATE = 48000;
constexpr int DIVISOR = 6087;
constexpr Nanoseconds MS = 1'000'000;
constexpr Nanoseconds START = 1'000 * MS;  // where the virtual clock begins

// A run of notes as the tone player gives it: a tone every 179 ticks, a
// silence 157 ticks after each.
struct Change {
  Nanoseconds at;
  int divisor;
  Nanoseconds length;
};
std::vector<Change> runOfNotes(int notes, Nanoseconds first) {
  std::vector<Change> changes;
  for (int k = 0; k < notes; ++k) {
    const Nanoseconds tone = first + TickTimer::tickOffset(179 * k);
    const Nanoseconds silence = first + TickTimer::tickOffset(179 * k + 157);
    changes.push_back({tone, DIVISOR, silence - tone});
    changes.push_back({silence, 0, first + TickTimer::tickOffset(179 * k + 179) - silence});
  }
  return changes;
}

// A device: `bytes` a call, `callsPerRound` calls at once every `round`.
struct DeviceShape {
  const char* name;
  int bytes;
  int callsPerRound;
  Nanoseconds round;
};

struct Heard {
  std::vector<std::int16_t> samples;
  std::vector<Nanoseconds> heardAt;  // each sample: its call's moment plus the samples before it
};

// Plays `changes` through a synth on the simulated device from START until
// `until`; each change is told `tickLag` after its moment.
Heard play(const DeviceShape& device, const std::vector<Change>& changes, Nanoseconds until, Nanoseconds tickLag = 0) {
  ToneSynth synth;
  synth.start(RATE);
  Heard heard;
  std::vector<std::uint8_t> bytes;
  std::size_t told = 0;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(device.bytes));
  std::int64_t byteCount = 0;
  for (Nanoseconds now = START; now < until; now += device.round) {
    for (int call = 0; call < device.callsPerRound; ++call) {
      while (told < changes.size() && changes[told].at + tickLag <= now) {
        synth.change(changes[told].at, changes[told].divisor, changes[told].length);
        ++told;
      }
      synth.fill(buffer.data(), device.bytes, now);
      for (int i = 0; i < device.bytes; ++i, ++byteCount) {
        bytes.push_back(buffer[static_cast<std::size_t>(i)]);
        if (byteCount % 2 == 0) {
          const auto lag = ToneSynth::lagBehind(device.bytes / 2, RATE);
          heard.heardAt.push_back(now - lag + static_cast<Nanoseconds>(std::llround(i / 2 * 1e9 / RATE)));
        }
      }
    }
  }
  heard.samples.resize(bytes.size() / 2);
  std::memcpy(heard.samples.data(), bytes.data(), heard.samples.size() * 2);
  heard.heardAt.resize(heard.samples.size());
  return heard;
}

std::int64_t samplesOf(Nanoseconds span) { return std::llround(static_cast<double>(span) * RATE / 1e9); }

const DeviceShape DEVICES[] = {
    {"a device that keeps time", 512, 1, 256 * 1'000'000'000LL / RATE},
    {"one with the game's buffer", 4096, 1, 2048 * 1'000'000'000LL / RATE},
    {"one that asks eight times too fast", 512, 1, 256 * 1'000'000'000LL / RATE / 8},
    {"one that asks one byte a call", 1, 96, MS},
    {"one whose clock runs 2 % slow", 512, 1, 256 * 1'000'000'000LL / RATE * 102 / 100},
    {"one whose clock runs 2 % fast", 512, 1, 256 * 1'000'000'000LL / RATE * 98 / 100},
};

TEST(ToneSynth, EachNoteStartsWithin10MsOfItsTickAndLastsItsTicksOnAnyDevice) {
  constexpr int NOTES = 6;
  const auto changes = runOfNotes(NOTES, START + 50 * MS);
  const std::int64_t toneSamples = samplesOf(TickTimer::tickOffset(157));
  for (const DeviceShape& device : DEVICES) {
    SCOPED_TRACE(device.name);
    const Heard heard = play(device, changes, START + 50 * MS + TickTimer::tickOffset(179 * NOTES) + 100 * MS);
    const auto notes = heard::soundStretches(heard.samples);
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(NOTES));
    for (int k = 0; k < NOTES; ++k) {
      SCOPED_TRACE("note " + std::to_string(k + 1));
      const auto& note = notes[static_cast<std::size_t>(k)];
      // A device's calls may wander by up to the slack either way before it
      // is pulled back onto the clock.
      const Nanoseconds late = heard.heardAt[note.first] - changes[2 * static_cast<std::size_t>(k)].at;
      EXPECT_GE(late, -ToneSynth::SLACK / 2 - MS);
      EXPECT_LE(late, 10 * MS);
      EXPECT_NEAR(static_cast<double>(note.end - note.first), static_cast<double>(toneSamples), 1.0);
      if (k > 0) {
        // A device whose clock runs slow hears the run's 179 ticks in fewer
        // samples: the silence between takes up the difference.
        EXPECT_GT(note.first - notes[static_cast<std::size_t>(k) - 1].end, samplesOf(TickTimer::tickOffset(22)) / 2)
            << "the silence before it";
      }
    }
    // Whole samples in their byte order, whatever the device asked for.
    const auto loudest = std::max_element(heard.samples.begin(), heard.samples.end(),
                                          [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(std::abs(*loudest), ToneSynth::AMPLITUDE);
  }
}

TEST(ToneSynth, ADeviceThatKeepsTimeHearsTheNotesExactly179TicksApart) {
  constexpr int NOTES = 12;
  const auto changes = runOfNotes(NOTES, START + 50 * MS);
  const Heard heard = play(DEVICES[0], changes, START + 50 * MS + TickTimer::tickOffset(179 * NOTES) + 100 * MS);
  const auto notes = heard::soundStretches(heard.samples);
  ASSERT_EQ(notes.size(), static_cast<std::size_t>(NOTES));
  for (std::size_t k = 1; k < notes.size(); ++k) {
    EXPECT_NEAR(static_cast<double>(notes[k].first - notes[k - 1].first),
                static_cast<double>(samplesOf(TickTimer::tickOffset(179))), 1.0)
        << "note " << k + 1;
  }
}

// The tick thread late by `lag`: up to the limit the note keeps its length
// and starts at once; past it, it is cut so that it ends on time.
TEST(ToneSynth, ANoteTooLateStartsAtOnceAndIsCutToEndOnTime) {
  const std::int64_t toneSamples = samplesOf(TickTimer::tickOffset(157));
  struct {
    Nanoseconds lag;
    bool cut;
  } const kCases[] = {{0, false}, {4 * MS, false}, {40 * MS, true}, {120 * MS, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("told " + std::to_string(c.lag / MS) + " ms late");
    const auto changes = runOfNotes(1, START + 50 * MS);
    // The silence is told on time: only the note's start came late.
    std::vector<Change> told = changes;
    const Heard heard = [&] {
      ToneSynth synth;
      synth.start(RATE);
      Heard h;
      std::vector<std::uint8_t> buffer(512);
      bool toneTold = false, silenceTold = false;
      for (Nanoseconds now = START; now < START + 600 * MS; now += 256 * 1'000'000'000LL / RATE) {
        if (!toneTold && told[0].at + c.lag <= now) synth.change(told[0].at, told[0].divisor, told[0].length), toneTold = true;
        if (toneTold && !silenceTold && told[1].at <= now) synth.change(told[1].at, 0, told[1].length), silenceTold = true;
        synth.fill(buffer.data(), 512, now);
        for (int i = 0; i < 256; ++i) {
          std::int16_t v;
          std::memcpy(&v, &buffer[static_cast<std::size_t>(2 * i)], 2);
          h.samples.push_back(v);
          h.heardAt.push_back(now - ToneSynth::lagBehind(256, RATE) +
                              static_cast<Nanoseconds>(std::llround(i * 1e9 / RATE)));
        }
      }
      return h;
    }();
    const auto notes = heard::soundStretches(heard.samples);
    ASSERT_EQ(notes.size(), 1u);
    const Nanoseconds startLate = heard.heardAt[notes[0].first] - changes[0].at;
    const Nanoseconds endLate = heard.heardAt[notes[0].end - 1] - changes[1].at;
    if (c.cut) {
      EXPECT_GT(startLate, ToneSynth::LATE_LIMIT);
      EXPECT_LT(notes[0].end - notes[0].first, toneSamples - samplesOf(c.lag / 2));
      EXPECT_LE(endLate, 10 * MS) << "ends on time";
    } else {
      EXPECT_LE(startLate, 10 * MS);
      EXPECT_NEAR(static_cast<double>(notes[0].end - notes[0].first), static_cast<double>(toneSamples), 1.0);
    }
  }
}

TEST(ToneSynth, ACutSilencesAtOnceAndDropsWhatWasToCome) {
  ToneSynth synth;
  synth.start(RATE);
  const auto changes = runOfNotes(3, START);
  for (const auto& c : changes) synth.change(c.at, c.divisor, c.length);
  std::vector<std::uint8_t> buffer(512);
  bool loud = false;
  Nanoseconds now = START;
  for (; now < START + 100 * MS; now += 5 * MS) {
    synth.fill(buffer.data(), 512, now);
    loud = loud || std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; });
  }
  ASSERT_TRUE(loud);
  synth.cut();
  for (; now < START + 2000 * MS; now += 5 * MS) {
    synth.fill(buffer.data(), 512, now);
    ASSERT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }))
        << "sound " << (now - START) / MS << " ms in";
  }
}

}  // namespace
