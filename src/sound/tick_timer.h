// The tone player's tick: 1,193,180 / 2,048 ticks a second on the monotonic
// clock, from a thread of its own, whatever the sound device does. Each
// tone change goes to the synthesis stamped with its tick's time, so the
// device sounds it at the sample for that moment; the game's pace is the
// ticks' alone.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "console/host.h"
#include "sound/doorbell.h"
#include "sound/tone_synth.h"

namespace sound {

class TickTimer {
 public:
  explicit TickTimer(ToneSynth& synth);
  // Stops the thread; it never waits on a device, so neither does this.
  ~TickTimer();
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // A run: the first tick one tick from now. Game's thread, while idle.
  void startTicking(console::TickListener& listener);
  // From within onTick, on the timer's thread.
  void setTone(int divisor, int ticks);
  // The run ends at once, silent.
  void stopNow();
  bool ticking() const;

  // Tick k of a run, counted from its start, in nanoseconds; exact floor,
  // without overflow for any run length.
  static Nanoseconds tickOffset(std::int64_t k);

 private:
  void loop();

  ToneSynth& synth_;
  mutable std::mutex mutex_;
  console::TickListener* listener_ = nullptr;
  Nanoseconds start_ = 0;
  std::int64_t nextTick_ = 0;
  bool quit_ = false;
  std::int64_t tick_ = 0;  // the tick being run; the timer's thread only
  Doorbell bell_;
  std::thread thread_;
};

}  // namespace sound
