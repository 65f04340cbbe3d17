// The square wave as a device plays it: tone changes stamped with their
// ticks' times on the monotonic clock, rendered into whatever samples the
// device asks for, whenever it asks.
//
// The device's samples are laid on the monotonic clock: a buffer asked for
// now covers the moments just past (the tick thread has told every change
// in them), a little behind the clock. A device that keeps time is followed
// sample by sample; one that asks faster than real time or falls behind is
// pulled back onto the clock, so it gets silence between the notes or
// starts a late note at once; it never sets the game's pace, which the
// ticks alone keep.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sound {

// A moment on the monotonic clock, in nanoseconds.
using Nanoseconds = std::int64_t;
Nanoseconds monotonicNow();

class ToneSynth {
 public:
  // About 0.3 of full scale: loud enough, and a square wave at full scale
  // is unpleasant.
  static constexpr int AMPLITUDE = 9830;
  // A note that would start later than this after its tick starts at once,
  // cut so that it ends on time; one less late keeps its whole length, the
  // silence after it taking up the difference.
  static constexpr Nanoseconds LATE_LIMIT = 10'000'000;
  // How far behind the clock the end of a buffer lies: the tick thread,
  // woken a little late, has told its changes by then.
  static constexpr Nanoseconds TICK_MARGIN = 1'000'000;
  // How far a device's buffers may wander from where the clock puts them
  // (the jitter of its calls) before the device is pulled back.
  static constexpr Nanoseconds SLACK = 10'000'000;
  // Changes kept while no device renders them; the oldest go first.
  static constexpr std::size_t MAX_CHANGES = 64;

  // From the tick's thread: from `at` on, sound 1,193,180 / divisor Hz for
  // `length` (0: until the next change); a divisor of 0 silences.
  void change(Nanoseconds at, int divisor, Nanoseconds length);
  // Silence at once; changes not yet heard are dropped.
  void cut();
  // The moment of the last change or cut, 0 if none: the device closes
  // after a quiet spell.
  Nanoseconds lastChangeAt() const;

  // A device opens at `rate` samples a second: its samples start a new
  // timeline. Before its first call.
  void start(int rate);
  // The device's call: `bytes` bytes of signed 16-bit samples, one channel,
  // in any count (a sample split over two calls included), asked for at
  // `now`.
  void fill(std::uint8_t* stream, int bytes, Nanoseconds now);

  // How far behind the ticks a device's samples lie, on a device that asks
  // for `samplesPerCall` at a time and keeps time: its call's length, the
  // tick margin and half the slack. What it plays is heard that much later
  // than its square, plus the device's own latency.
  static Nanoseconds lagBehind(int samplesPerCall, int rate) {
    return static_cast<Nanoseconds>(samplesPerCall) * 1'000'000'000 / rate + TICK_MARGIN + SLACK / 2;
  }

  // For a termination or crash signal handler: from now on every device
  // plays only silence. Async-signal-safe.
  static void silenceFromSignal() noexcept;

  // For tests and benchmarks: samples rendered since the device started,
  // and how often its buffers were pulled back onto the clock.
  std::int64_t samplesRendered() const { return rendered_.load(std::memory_order_relaxed); }
  std::int64_t pulledBack() const { return pulledBack_.load(std::memory_order_relaxed); }

 private:
  struct Change {
    Nanoseconds at;
    int divisor;
    Nanoseconds length;
  };

  // With mutex_ held.
  void place(std::int64_t count, Nanoseconds now);
  std::int64_t sampleOf(Nanoseconds at) const;
  void renderSamples(std::int16_t* out, std::int64_t count);
  void squareWave(std::int16_t* out, std::int64_t count);

  mutable std::mutex mutex_;
  std::vector<Change> changes_;  // oldest first
  Nanoseconds lastChangeAt_ = 0;
  int rate_ = 0;
  // The timeline: sample anchorSample_ lies at anchorTime_.
  bool anchored_ = false;
  std::int64_t anchorSample_ = 0;
  Nanoseconds anchorTime_ = 0;
  std::int64_t next_ = 0;  // the next sample to render
  // What sounds: the divisor, the phase of the wave, where the tone began
  // (its sample and its tick's time), from which its end is counted, and
  // the sample it ends at (-1: at the next change).
  int divisor_ = 0;
  std::int64_t phase_ = 0;
  std::int64_t toneSample_ = 0;
  Nanoseconds toneAt_ = 0;
  std::int64_t toneEnd_ = -1;
  // The second byte of a sample whose first went out at the end of a call.
  bool carrying_ = false;
  std::uint8_t carried_ = 0;
  std::vector<std::int16_t> scratch_;

  std::atomic<std::int64_t> rendered_{0};
  std::atomic<std::int64_t> pulledBack_{0};
};

}  // namespace sound
