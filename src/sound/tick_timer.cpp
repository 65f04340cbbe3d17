/*
 * Runs a listener's ticks on one thread, which sleeps until the next is due or the doorbell rings.
 * Starting, stopping and ending change shared state under the mutex, then ring. The thread holds
 * that mutex through each tick.
 */
#include "sound/tick_timer.h"

#include <optional>

#include "sound/signals_blocked.h"

namespace sound {
namespace {

constexpr std::int64_t TONE_CLOCK_HZ = console::TONE_CLOCK_HZ;
constexpr std::int64_t PERIODS_PER_TICK = console::TICK_PERIODS;

}  // namespace

// Splitting k keeps the products within 64 bits: the remainder times 2.048e12 stays below 2.5e18,
// while k itself times that would overflow past 4.5 million ticks. Tick 1 falls at 1,716,421 ns.
Nanoseconds TickTimer::tickOffset(std::int64_t k) {
  constexpr std::int64_t NS_PER_TICK_NUMERATOR = PERIODS_PER_TICK * 1'000'000'000;
  const std::int64_t whole = k / TONE_CLOCK_HZ;
  const std::int64_t rest = k % TONE_CLOCK_HZ;
  return whole * NS_PER_TICK_NUMERATOR + rest * NS_PER_TICK_NUMERATOR / TONE_CLOCK_HZ;
}

TickTimer::TickTimer(ToneSynth& synth) : synth_(synth) {
  SignalsBlocked blocked;
  thread_ = std::thread([this] { loop(); });
}

TickTimer::~TickTimer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    listener_ = nullptr;
  }
  bell_.ring();
  thread_.join();
}

void TickTimer::startTicking(console::TickListener& listener) {
  {
    std::lock_guard lock(mutex_);
    listener_ = &listener;
    start_ = monotonicNow();
    nextTick_ = 1;
  }
  bell_.ring();
}

void TickTimer::setTone(int divisor, int ticks) {
  // No lock here: loop() holds mutex_ around onTick, and taking it again would deadlock.
  const Nanoseconds at = start_ + tickOffset(tick_);
  synth_.change(at, divisor, ticks > 0 ? start_ + tickOffset(tick_ + ticks) - at : 0);
}

void TickTimer::stopNow() {
  {
    // Taking the lock waits out a tick in progress, so it cannot add a tone after the cut; for the
    // same reason onTick must not call this.
    std::lock_guard lock(mutex_);
    listener_ = nullptr;
  }
  synth_.cut();
  bell_.ring();
}

bool TickTimer::ticking() const {
  std::lock_guard lock(mutex_);
  return listener_ != nullptr;
}

void TickTimer::loop() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    const Nanoseconds now = monotonicNow();
    // Every tick whose moment has passed, so a late wake-up catches up
    // instead of shifting the rest of the run.
    while (listener_ != nullptr && start_ + tickOffset(nextTick_) <= now) {
      console::TickListener* listener = listener_;
      tick_ = nextTick_++;
      if (!listener->onTick()) listener_ = nullptr;
    }
    std::optional<Nanoseconds> timeout;
    if (listener_ != nullptr) timeout = start_ + tickOffset(nextTick_) - now;
    lock.unlock();
    bell_.wait(timeout);
    lock.lock();
  }
}

}  // namespace sound
