// The tone generator and the tick of the tone player on a page's one
// thread. Whenever the host has control it runs every tick up to a short
// lookahead past the page's monotonic clock, and schedules each tone at its
// tick's exact time translated to the audio clock, so tones have their
// lengths as heard whatever the page's timers do. The ticks follow the
// page's clock alone, whatever the audio context does: while it is not
// running (suspended, interrupted, closed, never started) the run goes on
// silently, and when it runs again the tones follow from the next change,
// neither the run nor the sound jumping.
#pragma once

#include <cstdint>
#include <optional>

#include "console/host.h"
#include "web/page.h"

namespace web {

class PageTones : public console::ToneOutput {
 public:
  // 1,193,180 / 2,048 ticks a second.
  static constexpr double TICK_SECONDS = static_cast<double>(console::TICK_PERIODS) / console::TONE_CLOCK_HZ;
  // How far ahead of the clock ticks are run and tones scheduled, and how
  // much of it may be used up before the host runs more.
  static constexpr double LOOKAHEAD_SECONDS = 0.2;
  static constexpr double REFILL_SECONDS = 0.1;
  // The first tick of a run comes this long after it was asked for, so
  // its tone is scheduled before the audio clock gets there.
  static constexpr double START_DELAY_SECONDS = 0.05;
  explicit PageTones(Page& page);

  void startTicking(console::TickListener& listener) override;
  void setTone(int divisor, int ticks) override;
  void stopNow() override;

  // Runs the ticks now due (up to the lookahead). Called by the host
  // whenever it has control.
  void runDueTicks();

  // The host's wake() was called. From inside a tick the run stops after
  // that tick, so the game answers (queues its next note) in the ticks' own
  // time, as it does where the tick has a thread of its own.
  void holdForWake();
  // When, on the clock, the tick that asked for the wake comes; nothing if
  // no tick asked. The ticks go on from there.
  std::optional<double> takeWakeTime();
  // Seconds on the ticks' clock: the page's own.
  double clockSeconds() const;
  // Milliseconds until the host should next run ticks; nothing when no run
  // is on.
  std::optional<double> millisecondsToRefill() const;

 private:
  double timeOfTick(std::int64_t tick) const { return origin_ + static_cast<double>(tick) * TICK_SECONDS; }
  // Notices the audio context stopping or running again.
  void followAudio();

  Page& page_;
  console::TickListener* listener_ = nullptr;
  // The audio clock less the page's, taken when the context is found
  // running; nothing while it is not.
  std::optional<double> audioOffset_;
  double origin_ = 0;      // seconds on the run's clock of tick 0
  std::int64_t tick_ = 0;  // the tick being run or last run
  std::int64_t next_ = 0;  // the next tick to run
  int sounding_ = 0;       // the divisor last scheduled
  bool inTick_ = false;
  std::optional<std::int64_t> held_;  // the tick that asked for the wake
};

}  // namespace web
