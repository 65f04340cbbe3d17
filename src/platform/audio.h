// The tone generator and the tone player's tick on SDL2's audio.
//
// While a device is open the ticks are counted on its sample clock, so every
// tone and silence has exactly its length in the sound heard. Without a
// device (no sound server, a remote session, --mute) the same
// ticks come from a timer thread, silently, at the same pace.
//
// The device is opened at the first note and closed again after a few quiet
// seconds, so a game waiting for a key keeps no audio thread awake.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "console/host.h"

namespace platform {

struct AudioSettings {
  bool deviceAllowed = true;  // false: always the silent timer
  int sampleRate = 48000;     // asked for; the device may give another
  int bufferSamples = 256;    // asked for: one callback per ~5 ms
  int quietCloseMilliseconds = 3000;
};

class Audio : public console::ToneOutput {
 public:
  explicit Audio(const AudioSettings& settings);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  void startTicking(console::TickListener& listener) override;
  void setTone(int divisor) override;
  void stopNow() override;

  // For a termination or crash signal handler: from now on the device plays
  // only silence. Async-signal-safe; touches one atomic flag.
  static void silenceFromSignal() noexcept;

  // What the sound is coming from, for tests and benchmarks.
  bool deviceOpen() const;
  int deviceRate() const;  // samples a second of the open device, 0 if none
  // Samples the device has been handed since it opened.
  std::int64_t samplesRendered() const;

 private:
  using SteadyClock = std::chrono::steady_clock;

  void workerLoop();
  void runTimerTicks(SteadyClock::time_point now);  // with control_ held
  bool openDevice();                                  // with control_ held
  void closeDevice();                                 // with control_ held
  void wakeWorker() noexcept;
  static void fillCallback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* out, int frames);
  void render(std::int16_t* out, int frames);

  const AudioSettings settings_;

  // Guards the choice of tick source, the timer's schedule and the
  // device's opening and closing. The audio callback never takes it.
  mutable std::mutex control_;
  std::uint32_t deviceId_ = 0;
  bool deviceFailed_ = false;
  bool quit_ = false;
  console::TickListener* timerListener_ = nullptr;
  SteadyClock::time_point timerStart_{};
  std::int64_t timerNextTick_ = 0;
  std::uint64_t startsSeen_ = 0;  // by the worker's close check
  std::uint64_t starts_ = 0;

  // The callback's own state: changed elsewhere only under SDL's device lock.
  console::TickListener* deviceListener_ = nullptr;
  bool runPending_ = false;  // a run starts at the next buffer
  std::int64_t runStartSample_ = 0;
  std::int64_t runTick_ = 0;
  std::int64_t phase_ = 0;  // in half-units: see render()
  int playingDivisor_ = 0;
  int rate_ = 0;

  std::atomic<bool> deviceTicking_{false};
  std::atomic<int> toneDivisor_{0};
  std::atomic<bool> toneRestart_{false};
  std::atomic<std::int64_t> samplesRendered_{0};

  int wakeFd_ = -1;  // eventfd: the worker's doorbell
  std::thread worker_;
};

}  // namespace platform
