// The sound device, on a thread of its own: SDL2 is loaded, started, and
// its device opened, paused and closed there alone, so a library that
// hangs in any of it holds nothing but that thread. The game's thread and
// the tick's never call SDL and never wait for this one, except at the end,
// for a bounded time, after which the thread is left to itself.
//
// The device opens at the first note of a quiet spell and closes again
// after a few quiet seconds, so a game waiting for a key keeps no audio
// thread awake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/tone_synth.h"

namespace sound {

struct DeviceSettings {
  int sampleRate = 48000;  // asked for; the device may give another
  int bufferSamples = 256;
  int quietCloseMilliseconds = 3000;
  // How long the end waits for the device to close before leaving it.
  int closeWaitMilliseconds = 500;
};

class SoundDevice {
 public:
  SoundDevice(std::shared_ptr<ToneSynth> synth, const DeviceSettings& settings);
  // Waits at most closeWaitMilliseconds for the thread, then leaves it.
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // A run begins: the device opens if it is closed. Never waits.
  void want();

  bool open() const;
  int rate() const;  // samples a second of the open device, 0 if none
  // Why no note could be heard, in a few words, once a try has failed or
  // is stuck: empty while the device works, and when nothing was tried or
  // SDL2 is missing (which its loader says).
  std::string silenceReason() const;

  // A device was left behind, stuck. The C library's exit would wait for
  // it too (a library stuck loading holds the loader's lock, and a device
  // may write through a stream exit flushes): leave with _Exit then.
  static bool leftOneBehind();

  struct Shared;  // with the thread, which may outlive this object

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace sound
