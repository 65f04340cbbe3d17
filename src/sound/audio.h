// The tone generator and the tone player's tick on SDL2's audio.
//
// While a device keeps time the ticks are counted on its sample clock, so
// every tone and silence has exactly its length in the sound heard. Without
// one (no sound server, a remote session, --mute, a device still opening,
// or one whose clock has fallen behind the wall clock) the same ticks come
// from a timer thread, silently, at the same pace: the game's pace never
// waits on a device.
//
// The device is opened at the first note and closed again after a few quiet
// seconds, so a game waiting for a key keeps no audio thread awake. Opening
// and closing happen on a thread of their own, which the end waits for only
// a bounded time: a device that hangs is left behind.
#pragma once

#include <cstdint>
#include <memory>

#include "console/host.h"

namespace sound {

struct AudioSettings {
  bool deviceAllowed = true;  // false: always the silent timer
  int sampleRate = 48000;     // asked for; the device may give another
  int bufferSamples = 256;    // asked for: one callback per ~5 ms
  int quietCloseMilliseconds = 3000;
  // How long a run's start waits for a device being opened; past it the
  // run starts on the timer and the device takes it over once open.
  int openWaitMilliseconds = 25;
  // How far the device's clock may fall behind the wall clock during a run
  // (a few buffers) before the run goes on on the timer.
  int behindLimitMilliseconds = 60;
  // How long the end waits for the device to close before leaving it.
  int closeWaitMilliseconds = 500;
};

class Audio : public console::ToneOutput {
 public:
  explicit Audio(const AudioSettings& settings);
  // Waits at most closeWaitMilliseconds for the device to close.
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  void startTicking(console::TickListener& listener) override;
  void setTone(int divisor) override;
  void stopNow() override;

  // An Audio has left a device behind, stuck closing or opening. The C
  // library's exit would wait for it too (flushing the stream a device may
  // write through): the program then leaves with _Exit.
  static bool leftADeviceBehind();

  // For a termination or crash signal handler: from now on the device plays
  // only silence. Async-signal-safe; touches one atomic flag.
  static void silenceFromSignal() noexcept;

  // What the sound is coming from, for tests and benchmarks.
  bool deviceOpen() const;
  int deviceRate() const;  // samples a second of the open device, 0 if none
  // Samples the device has been handed since it opened.
  std::int64_t samplesRendered() const;
  // The run in progress is counted on the device (not on the timer).
  bool deviceTicking() const;

  struct Engine;  // shared with the threads, which may outlive this object

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace sound
