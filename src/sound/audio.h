// The tone generator and the tone player's tick on SDL2's audio: the ticks
// on the monotonic clock (tick_timer.h), the wave in the device's samples
// (tone_synth.h) and the device on a thread of its own (sound_device.h).
//
// The game's pace is the ticks' alone, whatever the device does: a device
// that asks for samples faster than real time gets silence between the
// notes, a slow or stuck one loses notes, not time. Without a device (no
// sound server, a remote session, --mute, a device still opening) the same
// ticks run, silently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/host.h"
#include "sound/sound_device.h"
#include "sound/tick_timer.h"
#include "sound/tone_synth.h"

namespace sound {

struct AudioSettings {
  bool deviceAllowed = true;  // false: the ticks alone, silent
  int sampleRate = 48000;     // asked for; the device may give another
  // Asked for: 2,048 samples, 43 ms at 48 kHz. SDL sizes the sound
  // server's buffer (or the sound card's periods) from it: 5 ms and 21 ms
  // ran dry on a busy machine (BENCHMARKS.md). The tones' places on the
  // device's clock do not depend on it (tone_synth.h), only how long after
  // its square a note is heard.
  int bufferSamples = 2048;
  int quietCloseMilliseconds = 3000;
  // How long the end waits for the device to close before leaving it.
  int closeWaitMilliseconds = 500;
};

class Audio : public console::ToneOutput {
 public:
  explicit Audio(const AudioSettings& settings);
  // Waits at most closeWaitMilliseconds for the device.
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  void startTicking(console::TickListener& listener) override;
  void setTone(int divisor, int ticks) override;
  void stopNow() override;

  // A device was left behind, stuck: the program then leaves with _Exit.
  static bool leftADeviceBehind();
  // For a termination or crash signal handler: from now on the device plays
  // only silence. Async-signal-safe; touches one atomic flag.
  static void silenceFromSignal() noexcept;

  // Why nothing could be heard, once a device was tried (sound_device.h).
  std::string silenceReason() const;

  // What the sound is coming from, for tests and benchmarks.
  bool deviceOpen() const;
  int deviceRate() const;  // samples a second of the open device, 0 if none
  // Samples the device has been handed since it opened.
  std::int64_t samplesRendered() const;
  // How often the device's buffers were pulled back onto the clock.
  std::int64_t pulledBack() const;

 private:
  std::shared_ptr<ToneSynth> synth_;
  TickTimer timer_;
  std::unique_ptr<SoundDevice> device_;
};

}  // namespace sound
