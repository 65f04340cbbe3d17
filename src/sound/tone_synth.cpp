#include "sound/tone_synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "console/host.h"

namespace sound {
namespace {

constexpr std::int64_t TONE_CLOCK_HZ = console::TONE_CLOCK_HZ;
constexpr double NS_PER_SECOND = 1e9;

// What a signal handler must reach: one flag, read as each buffer renders.
std::atomic<bool> silencedBySignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

Nanoseconds monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ToneSynth::silenceFromSignal() noexcept { silencedBySignal.store(true); }

void ToneSynth::change(Nanoseconds at, int divisor, Nanoseconds length) {
  std::lock_guard lock(mutex_);
  if (changes_.size() >= MAX_CHANGES) changes_.erase(changes_.begin());
  changes_.push_back({at, divisor, length});
  lastChangeAt_ = at;
}

void ToneSynth::cut() {
  std::lock_guard lock(mutex_);
  changes_.clear();
  divisor_ = 0;
  lastChangeAt_ = monotonicNow();
}

Nanoseconds ToneSynth::lastChangeAt() const {
  std::lock_guard lock(mutex_);
  return lastChangeAt_;
}

void ToneSynth::start(int rate) {
  std::lock_guard lock(mutex_);
  rate_ = rate;
  anchored_ = false;
  next_ = 0;
  divisor_ = 0;
  carrying_ = false;
  rendered_.store(0, std::memory_order_relaxed);
}

void ToneSynth::fill(std::uint8_t* stream, int bytes, Nanoseconds now) {
  std::lock_guard lock(mutex_);
  int offset = 0;
  if (carrying_ && bytes > 0) {
    stream[0] = carried_;
    carrying_ = false;
    offset = 1;
  }
  const int whole = (bytes - offset) / 2;
  const bool split = (bytes - offset) % 2 != 0;
  const int count = whole + (split ? 1 : 0);
  if (count == 0) return;
  if (rate_ <= 0) {
    std::memset(stream + offset, 0, static_cast<std::size_t>(bytes - offset));
    return;
  }
  if (scratch_.size() < static_cast<std::size_t>(count)) scratch_.resize(static_cast<std::size_t>(count));
  place(count, now);
  renderSamples(scratch_.data(), count);
  std::memcpy(stream + offset, scratch_.data(), static_cast<std::size_t>(whole) * 2);
  if (split) {
    std::uint8_t last[2];
    std::memcpy(last, &scratch_[static_cast<std::size_t>(whole)], 2);
    stream[offset + whole * 2] = last[0];
    carried_ = last[1];
    carrying_ = true;
  }
  rendered_.store(next_, std::memory_order_relaxed);
}

// The buffer about to be rendered ends a little behind the clock. Where the
// device's own count puts it there, give or take the slack, the count is
// followed, so a device that keeps time plays every note exactly 179 ticks
// after the one before; elsewhere the buffer is put back in the middle.
void ToneSynth::place(std::int64_t count, Nanoseconds now) {
  const auto duration = [this](std::int64_t samples) {
    return static_cast<Nanoseconds>(std::llround(static_cast<double>(samples) * NS_PER_SECOND / rate_));
  };
  const Nanoseconds latest = now - duration(count) - TICK_MARGIN;
  const Nanoseconds earliest = latest - SLACK;
  const Nanoseconds predicted = anchorTime_ + duration(next_ - anchorSample_);
  if (anchored_ && predicted >= earliest && predicted <= latest) return;
  if (anchored_) pulledBack_.fetch_add(1, std::memory_order_relaxed);
  anchored_ = true;
  anchorSample_ = next_;
  anchorTime_ = latest - SLACK / 2;
}

std::int64_t ToneSynth::sampleOf(Nanoseconds at) const {
  return anchorSample_ + std::llround(static_cast<double>(at - anchorTime_) * rate_ / NS_PER_SECOND);
}

void ToneSynth::renderSamples(std::int16_t* out, std::int64_t count) {
  const std::int64_t end = next_ + count;
  std::int64_t s = next_;
  while (s < end) {
    std::int64_t until = end;
    if (divisor_ != 0 && toneEnd_ >= 0) {
      if (toneEnd_ <= s) {
        divisor_ = 0;
        continue;
      }
      until = std::min(until, toneEnd_);
    }
    if (!changes_.empty()) {
      const Change c = changes_.front();
      // A tone's end is counted in samples from its start, so it lasts its
      // ticks exactly whatever the device's clock does meanwhile.
      const std::int64_t due =
          c.divisor == 0 && divisor_ != 0
              ? toneSample_ + std::llround(static_cast<double>(c.at - toneAt_) * rate_ / NS_PER_SECOND)
              : sampleOf(c.at);
      if (due <= s) {
        changes_.erase(changes_.begin());
        if (c.divisor != 0) {
          const bool tooLate = static_cast<double>(s - due) * NS_PER_SECOND / rate_ > static_cast<double>(LATE_LIMIT);
          toneSample_ = tooLate ? due : s;
          toneAt_ = c.at;
          toneEnd_ = c.length > 0 ? toneSample_ + std::llround(static_cast<double>(c.length) * rate_ / NS_PER_SECOND) : -1;
          phase_ = 0;  // a tone starts on its sample, rising
        }
        divisor_ = c.divisor;
        continue;
      }
      until = std::min(until, due);
    }
    squareWave(out + (s - next_), until - s);
    s = until;
  }
  next_ = end;
}

void ToneSynth::squareWave(std::int16_t* out, std::int64_t count) {
  if (divisor_ == 0 || silencedBySignal.load(std::memory_order_relaxed)) {
    std::fill(out, out + count, std::int16_t{0});
    return;
  }
  // Phase in units of 1 / (2 x rate x divisor) of a period, so that both a
  // sample's step and the half period are whole numbers. Each sample is the
  // average of the wave over its span: an edge inside it gives a value in
  // between, which keeps the wave from buzzing with aliases.
  const std::int64_t half = static_cast<std::int64_t>(rate_) * divisor_;
  const std::int64_t period = 2 * half;
  const std::int64_t step = 2 * TONE_CLOCK_HZ;
  auto highUpTo = [half, period](std::int64_t x) { return (x / period) * half + std::min(x % period, half); };
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t high = highUpTo(phase_ + step) - highUpTo(phase_);
    out[i] = static_cast<std::int16_t>(AMPLITUDE * (2 * high - step) / step);
    phase_ = (phase_ + step) % period;
  }
}

}  // namespace sound
