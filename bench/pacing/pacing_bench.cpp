// The pace of a krawl's run of 14 squares on the real sound: when each
// playNote returns (the next square can appear) against the wait rule, with
// the silent ticks alone and with an audio device, and what the device was
// given to play.
//
//   pacing_bench [runs]          (default 5 runs per source)
//   pacing_bench --rows [runs]   the summary only, as tab-separated lines
//                                (what, result, aim, verdict) for the report
//   pacing_bench --heard FILE RATE WHAT
//                                one line for the report on a recording of
//                                what a device played (raw signed 16-bit,
//                                one channel): notes, their lengths, their
//                                onsets' intervals and the dropouts in them
//
// The device is whatever SDL opens: on a machine without sound hardware,
// SDL_AUDIODRIVER=disk with SDL_DISKAUDIODELAY=0 is a device that asks for
// samples as fast as it can (SDL_DISKAUDIOFILE is then a recording), or a
// PulseAudio null sink (bench/report.sh sets one up and records its monitor).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/speaker.h"
#include "sound/audio.h"
#include "support/heard_tones.h"
#include "support/sleeping_waiter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SQUARES = 14;
constexpr double TICK_MS = 2048.0 * 1000.0 / 1193180.0;
constexpr double SQUARE_MS = 179 * TICK_MS;  // from the second square on
constexpr double TONE_MS = 157 * TICK_MS;

using fakes::SleepingWaiter;

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](timeval t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Ticks after the first call at which call k (0-based) may return.
double ruleTicks(int k) { return k == 0 ? 0.0 : 157.0 + 179.0 * (k - 1); }

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Run {
  double worstMs = 0;                // worst |return - rule| over calls 2..14
  double secondSquareMs = 0;         // call 3's return after call 2's
  std::vector<double> intervalsMs;  // calls 3..14, each after the one before
  double cpuMs = 0;
  double wallMs = 0;
};

// One run on `audio`, which stays open from run to run as in a game.
Run runOnce(sound::Audio& audio) {
  Run run;
  SleepingWaiter waiter;
  console::Speaker speaker(audio, waiter);
  const double cpuBefore = cpuMs();
  std::vector<Clock::time_point> returns;
  for (int k = 0; k < SQUARES; ++k) {
    speaker.playNote(1, 200, 'G');
    returns.push_back(Clock::now());
  }
  while (speaker.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  run.cpuMs = cpuMs() - cpuBefore;
  run.wallMs = msBetween(returns[0], Clock::now());
  for (int k = 1; k < SQUARES; ++k) {
    run.worstMs = std::max(run.worstMs, std::abs(msBetween(returns[0], returns[k]) - ruleTicks(k) * TICK_MS));
  }
  for (int k = 2; k < SQUARES; ++k) run.intervalsMs.push_back(msBetween(returns[k - 1], returns[k]));
  run.secondSquareMs = run.intervalsMs.front();
  return run;
}

struct Measured {
  std::vector<Run> runs;
  bool device = false;
  int rate = 0;
  std::int64_t pulledBack = 0;
  std::string silence;
};

Measured measure(const sound::AudioSettings& settings, int runs) {
  Measured m;
  sound::Audio audio(settings);
  for (int i = 0; i < runs; ++i) {
    m.runs.push_back(runOnce(audio));
    m.device = m.device || audio.deviceOpen();
    if (audio.deviceRate() > 0) m.rate = audio.deviceRate();
    // A second between runs, as between the moves of a game.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  m.pulledBack = audio.pulledBack();
  m.silence = audio.silenceReason();
  return m;
}

struct Spread {
  double mean = 0, lowest = 1e9, highest = -1e9;
  std::size_t count = 0;
  void add(double v) {
    mean = (mean * static_cast<double>(count) + v) / static_cast<double>(count + 1);
    ++count;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
};

void report(const char* name, const Measured& m) {
  std::printf("\n%s (%s", name, m.device ? "device open" : "silent ticks");
  if (m.device) std::printf(", %d Hz, pulled back onto the clock %lld times", m.rate, static_cast<long long>(m.pulledBack));
  if (!m.silence.empty()) std::printf(", no sound: %s", m.silence.c_str());
  std::printf(")\n  run  worst |dev|  2nd square  interval mean / lowest..highest  cpu ms  cpu %%  wall ms\n");
  for (std::size_t i = 0; i < m.runs.size(); ++i) {
    const Run& r = m.runs[i];
    Spread s;
    for (double v : r.intervalsMs) s.add(v);
    std::printf("  %3zu  %8.3f ms  %7.2f ms  %8.3f / %8.3f..%8.3f ms  %6.1f  %5.2f  %7.1f\n", i + 1, r.worstMs,
                r.secondSquareMs, s.mean, s.lowest, s.highest, r.cpuMs, 100.0 * r.cpuMs / r.wallMs, r.wallMs);
  }
}

// One tab-separated line for the report: what, result, aim, verdict.
void summaryRow(const char* name, const Measured& m) {
  Spread intervals, second;
  double worst = 0, cpu = 0, wall = 0;
  for (const Run& r : m.runs) {
    for (double v : r.intervalsMs) intervals.add(v);
    second.add(r.secondSquareMs);
    worst = std::max(worst, r.worstMs);
    cpu += r.cpuMs;
    wall += r.wallMs;
  }
  const bool met = intervals.lowest >= SQUARE_MS - 2 && intervals.highest <= SQUARE_MS + 2 &&
                   second.lowest >= SQUARE_MS - 2 && second.highest <= SQUARE_MS + 2;
  std::printf("Pace of a %d-square run, %s\t%.2f ms a square (%.2f..%.2f over %zu intervals of %zu runs); the second "
              "square %.2f..%.2f ms after the first; at most %.2f ms from the rule's time at any square",
              SQUARES, name, intervals.mean, intervals.lowest, intervals.highest, intervals.count, m.runs.size(),
              second.lowest, second.highest, worst);
  if (m.device) std::printf("; device at %d Hz, pulled back onto the clock %lld times", m.rate, static_cast<long long>(m.pulledBack));
  if (!m.silence.empty()) std::printf("; no sound: %s", m.silence.c_str());
  std::printf("; CPU %.1f %%\t%.1f ms within 2 ms\t%s\n", 100.0 * cpu / wall, SQUARE_MS, met ? "met" : "MISSED");
}

// What a device played: notes (sound broken by less than 30 ms of silence
// is one note with a dropout in it), their lengths, and the onsets' spacing
// within a run (runs are more than a second apart).
int heardRow(const char* file, int rate, const char* what) {
  const auto samples = heard::readSamples(file);
  auto pieces = heard::soundStretches(samples);
  const double msPerSample = 1000.0 / rate;
  struct Note {
    std::size_t first, end;
    int dropouts;
  };
  std::vector<Note> notes;
  for (const auto& p : pieces) {
    if (!notes.empty() && (p.first - notes.back().end) * msPerSample < 30.0) {
      notes.back().end = p.end;
      ++notes.back().dropouts;
    } else {
      notes.push_back({p.first, p.end, 0});
    }
  }
  Spread lengths, onsets;
  int dropouts = 0, broken = 0, whole = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double length = (notes[i].end - notes[i].first) * msPerSample;
    lengths.add(length);
    if (std::abs(length - TONE_MS) <= 0.1) ++whole;
    dropouts += notes[i].dropouts;
    broken += notes[i].dropouts > 0 ? 1 : 0;
    if (i > 0) {
      const double apart = (notes[i].first - notes[i - 1].first) * msPerSample;
      if (apart < 1000.0) onsets.add(apart);
    }
  }
  if (notes.empty()) {
    std::printf("Notes heard, %s\tnone in %zu samples\t-\tMISSED\n", what, samples.size());
    return 1;
  }
  char apart[160];
  if (onsets.count > 0) {
    std::snprintf(apart, sizeof apart, "onsets %.2f ms apart (%.2f..%.2f)", onsets.mean, onsets.lowest, onsets.highest);
  } else {
    // A device faster than real time: seconds of silence between notes.
    std::snprintf(apart, sizeof apart, "onsets more than a second of samples apart");
  }
  std::printf("Notes heard, %s\t%zu notes, %d of them exactly 157 ticks (lengths %.2f..%.2f ms); %s; %d dropouts in "
              "%d notes\t%.2f ms a note, %.2f ms apart, no dropout\t%s\n",
              what, notes.size(), whole, lengths.lowest, lengths.highest, apart, dropouts, broken, TONE_MS, SQUARE_MS,
              dropouts == 0 ? "met" : "MISSED");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--heard") == 0) return heardRow(argv[2], std::atoi(argv[3]), argv[4]);
  const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
  const int runsArgument = rows ? 2 : 1;
  const int runs = argc > runsArgument ? std::max(1, std::atoi(argv[runsArgument])) : 5;

  sound::AudioSettings ticks;
  ticks.deviceAllowed = false;
  sound::AudioSettings device;
  // The device's buffer to ask for, to compare with the game's.
  if (const char* buffer = std::getenv("PACING_BUFFER_SAMPLES")) device.bufferSamples = std::max(1, std::atoi(buffer));
  const Measured alone = measure(ticks, runs);
  const Measured onDevice = measure(device, runs);
  if (rows) {
    summaryRow("no audio device (silent ticks)", alone);
    summaryRow("with an audio device", onDevice);
    return 0;
  }
  std::printf("A run of %d squares: calls 2..%d against the wait rule (157 ticks, then every 179 = %.2f ms;\n"
              "one tick %.4f ms), from the first call's return.\n",
              SQUARES, SQUARES, SQUARE_MS, TICK_MS);
  report("Without a device", alone);
  report("With a device", onDevice);
  return 0;
}
