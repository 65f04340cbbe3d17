// The pacing of a krawl's run of 14 squares on the real sound: when each
// playNote returns (the next square can appear) against the times the wait
// rule gives, with the silent timer and with an audio device, and the
// processor time the run takes.
//
//   pacing_bench [runs]         (default 5 runs per source)
//   pacing_bench --rows [runs]  the summary only, as tab-separated lines
//                               (what, result, aim, verdict) for the report
//
// The device is whatever SDL opens; on a machine without sound hardware set
// SDL_AUDIODRIVER=disk (and SDL_DISKAUDIOFILE=/dev/null) to time SDL's disk
// writer, which paces itself by sleeping one buffer's worth at a time.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "console/speaker.h"
#include "sound/audio.h"
#include "support/sleeping_waiter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SQUARES = 14;
constexpr double TICK_MS = 2048.0 * 1000.0 / 1193180.0;
// From the second square on, one square every 179 ticks.
constexpr double INTERVAL_MS = 179 * TICK_MS;

using fakes::SleepingWaiter;

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](timeval t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Ticks after the first call at which call k (0-based) may return.
double ruleTicks(int k) { return k == 0 ? 0.0 : 157.0 + 179.0 * (k - 1); }

struct Run {
  bool device = false;
  int rate = 0;
  double firstCallMs = 0;        // the first call, device opening included
  double worstMs = 0;            // worst |return - rule| over calls 2..14
  double driftMs = 0;            // deviation of the last call minus the second's
  // Device only: how far past the rule's tick the device had rendered when
  // the call returned, over calls 2..14. Within [0, one buffer] at every
  // call means within a buffer and no drift, on the device's own clock.
  double sampleLeadMinMs = 0, sampleLeadMaxMs = 0;
  double devicePace = 0;  // device seconds per wall second over calls 2..14
  // The 12 intervals between calls 2..14, on the wall clock and, with a
  // device, on its sample clock.
  std::vector<double> intervalsMs, sampleIntervalsMs;
  double cpuMs = 0;
  double wallMs = 0;
  // With a device: the run went on on the silent timer, the device having
  // fallen behind the wall clock (or still opening).
  bool leftDevice = false;
};

Run runOnce(const sound::AudioSettings& settings) {
  Run run;
  sound::Audio audio(settings);
  SleepingWaiter waiter;
  console::Speaker speaker(audio, waiter);

  const double cpuBefore = cpuMs();
  const auto callStart = Clock::now();
  std::vector<Clock::time_point> returns;
  std::vector<std::int64_t> samples;
  for (int k = 0; k < SQUARES; ++k) {
    speaker.playNote(1, 200, 'G');
    returns.push_back(Clock::now());
    samples.push_back(audio.samplesRendered());
    if (!audio.deviceTicking()) run.leftDevice = true;
  }
  while (speaker.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto end = Clock::now();
  run.cpuMs = cpuMs() - cpuBefore;
  run.wallMs = std::chrono::duration<double, std::milli>(end - callStart).count();
  run.device = audio.deviceOpen();
  run.rate = audio.deviceRate();
  run.firstCallMs = std::chrono::duration<double, std::milli>(returns[0] - callStart).count();

  std::vector<double> deviation, sampleDeviation;
  for (int k = 1; k < SQUARES; ++k) {
    const double actual = std::chrono::duration<double, std::milli>(returns[k] - returns[0]).count();
    deviation.push_back(actual - ruleTicks(k) * TICK_MS);
    if (run.device && run.rate > 0) {
      // The device's first tick is sample 0; the rule's tick is one less
      // than the virtual count, which starts a tick before the first.
      const double ruleSample = std::floor((ruleTicks(k) - 1) * 2048.0 * run.rate / 1193180.0);
      sampleDeviation.push_back((samples[k] - ruleSample) * 1000.0 / run.rate);
    }
  }
  for (double d : deviation) run.worstMs = std::max(run.worstMs, std::abs(d));
  for (int k = 2; k < SQUARES; ++k) {
    run.intervalsMs.push_back(std::chrono::duration<double, std::milli>(returns[k] - returns[k - 1]).count());
    if (run.device && run.rate > 0) run.sampleIntervalsMs.push_back((samples[k] - samples[k - 1]) * 1000.0 / run.rate);
  }
  run.driftMs = deviation.back() - deviation.front();
  if (run.device && run.rate > 0) {
    const double deviceS = static_cast<double>(samples.back() - samples[1]) / run.rate;
    run.devicePace = deviceS / std::chrono::duration<double>(returns.back() - returns[1]).count();
  }
  if (!sampleDeviation.empty()) {
    run.sampleLeadMinMs = *std::min_element(sampleDeviation.begin(), sampleDeviation.end());
    run.sampleLeadMaxMs = *std::max_element(sampleDeviation.begin(), sampleDeviation.end());
  }
  return run;
}

struct Intervals {
  double mean = 0;
  double worst = INTERVAL_MS;  // the interval farthest from the rule's
  std::size_t count = 0;
};

Intervals summarise(const std::vector<Run>& runs, bool onSamples) {
  Intervals result;
  double sum = 0;
  for (const Run& r : runs)
    for (double ms : onSamples ? r.sampleIntervalsMs : r.intervalsMs) {
      sum += ms;
      ++result.count;
      if (std::abs(ms - INTERVAL_MS) > std::abs(result.worst - INTERVAL_MS)) result.worst = ms;
    }
  if (result.count > 0) result.mean = sum / static_cast<double>(result.count);
  return result;
}

std::vector<Run> measure(const sound::AudioSettings& settings, int runs) {
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) results.push_back(runOnce(settings));
  return results;
}

void report(const char* name, const sound::AudioSettings& settings, const std::vector<Run>& results) {
  const Run& first = results.front();
  std::printf("\n%s (%s", name, first.device ? "device open" : "silent timer");
  if (first.device) std::printf(", %d Hz, %d-sample buffer = %.2f ms", first.rate, settings.bufferSamples,
                                settings.bufferSamples * 1000.0 / first.rate);
  std::printf(")\n");
  std::printf("  run  first call  worst |dev|  drift 2..14  interval mean / worst");
  if (first.device) std::printf("  vs samples: min..max  device pace");
  std::printf("  cpu ms  cpu %%  wall ms\n");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Run& r = results[i];
    const Intervals intervals = summarise({r}, false);
    std::printf("  %3zu  %7.2f ms  %8.3f ms  %+8.3f ms  %8.3f / %8.3f ms", i + 1, r.firstCallMs, r.worstMs, r.driftMs,
                intervals.mean, intervals.worst);
    if (first.device) std::printf("  %6.2f..%.2f ms  %10.4f", r.sampleLeadMinMs, r.sampleLeadMaxMs, r.devicePace);
    std::printf("  %6.1f  %5.2f  %7.1f\n", r.cpuMs, 100.0 * r.cpuMs / r.wallMs, r.wallMs);
  }
}

// One tab-separated line for the report: what, result, aim, verdict.
void summaryRow(const char* name, const std::vector<Run>& results) {
  double worstDev = 0, cpu = 0, wall = 0;
  for (const Run& r : results) {
    worstDev = std::max(worstDev, r.worstMs);
    cpu += r.cpuMs;
    wall += r.wallMs;
  }
  const Intervals wallClock = summarise(results, false);
  std::printf("Pacing of a %d-square run, %s\tinterval mean %.2f ms, worst %.2f ms (%zu intervals of %zu runs", SQUARES,
              name, wallClock.mean, wallClock.worst, wallClock.count, results.size());
  const auto left = std::count_if(results.begin(), results.end(), [](const Run& r) { return r.leftDevice; });
  if (results.front().device && left > 0) {
    std::printf("); the run went on on the silent timer in %zu of %zu runs, the device being behind the wall "
                "clock or still opening; at most %.2f ms from the rule's time at any square",
                static_cast<std::size_t>(left), results.size(), worstDev);
  } else if (results.front().device) {
    const Intervals samples = summarise(results, true);
    std::printf("; the wall clock follows the device, whose pace is %.3f of it); on the device's sample clock mean "
                "%.2f ms, worst %.2f ms",
                results.front().devicePace, samples.mean, samples.worst);
  } else {
    std::printf("); at most %.2f ms from the rule's time at any square", worstDev);
  }
  std::printf("; CPU %.1f %%\t%.1f ms\t-\n", 100.0 * cpu / wall, INTERVAL_MS);
}

// The first note's call, which waits for the device to open (at most 25 ms,
// then the run starts on the silent timer): in the program's first
// run it also loads SDL2, which later runs find loaded.
void firstCallRow(const std::vector<Run>& results) {
  std::vector<double> later;
  for (std::size_t i = 1; i < results.size(); ++i) later.push_back(results[i].firstCallMs);
  std::sort(later.begin(), later.end());
  std::printf("First note with an audio device: its call, which waits for the device to open\t%.2f ms in the program's first run "
              "(SDL2 loaded as well)",
              results.front().firstCallMs);
  if (!later.empty()) std::printf(", median %.2f ms in the %zu later runs (loaded already)", later[later.size() / 2],
                                  later.size());
  std::printf("\t-\t-\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
  const int runsArgument = rows ? 2 : 1;
  const int runs = argc > runsArgument ? std::max(1, std::atoi(argv[runsArgument])) : 5;

  sound::AudioSettings timer;
  timer.deviceAllowed = false;
  sound::AudioSettings device;
  device.deviceAllowed = true;
  device.sampleRate = 48000;
  // 240 samples is 5 ms exactly, which SDL's disk writer can sleep for.
  device.bufferSamples = 240;

  const std::vector<Run> timerRuns = measure(timer, runs);
  const std::vector<Run> deviceRuns = measure(device, runs);
  if (rows) {
    summaryRow("no audio device (silent timer)", timerRuns);
    summaryRow(deviceRuns.front().device ? "with an audio device" : "with an audio device: NONE OPENED, silent timer",
               deviceRuns);
    if (deviceRuns.front().device) firstCallRow(deviceRuns);
    return 0;
  }
  std::printf("A run of %d squares: calls 2..%d against the wait rule (157 ticks, then every 179 = %.2f ms;\n"
              "one tick %.4f ms), from the first call's return.\n",
              SQUARES, SQUARES, INTERVAL_MS, TICK_MS);
  report("Without a device", timer, timerRuns);
  report("With a device", device, deviceRuns);
  return 0;
}
