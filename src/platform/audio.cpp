#include "platform/audio.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/quiet_stderr.h"

namespace platform {

namespace {

constexpr std::int64_t TIMER_CLOCK_HZ = 1193180;
constexpr std::int64_t TIMER_PERIODS_PER_TICK = 2048;
// About 0.3 of full scale: loud enough, and a square wave at full scale is
// unpleasant.
constexpr std::int64_t AMPLITUDE = 9830;

// What a signal handler must reach: one flag, read by the audio callback.
std::atomic<bool> silencedBySignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Threads started meanwhile (ours and SDL's) inherit a mask that leaves the
// termination and terminal signals to the game's thread. Faults stay
// unblocked: a blocked fault would kill the program without its handler.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Tick k of a run, counted from its start, in nanoseconds; exact floor,
// without overflow for any run length.
std::chrono::nanoseconds tickOffset(std::int64_t k) {
  constexpr std::int64_t NS_PER_TICK_NUMERATOR = TIMER_PERIODS_PER_TICK * 1'000'000'000;
  const std::int64_t whole = k / TIMER_CLOCK_HZ;
  const std::int64_t rest = k % TIMER_CLOCK_HZ;
  return std::chrono::nanoseconds(whole * NS_PER_TICK_NUMERATOR + rest * NS_PER_TICK_NUMERATOR / TIMER_CLOCK_HZ);
}

}  // namespace

Audio::Audio(const AudioSettings& settings) : settings_(settings) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  SignalsBlocked blocked;
  worker_ = std::thread([this] { workerLoop(); });
}

Audio::~Audio() {
  {
    std::lock_guard lock(control_);
    quit_ = true;
  }
  wakeWorker();
  worker_.join();
  std::lock_guard lock(control_);
  if (deviceId_ != 0) closeDevice();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void Audio::silenceFromSignal() noexcept { silencedBySignal.store(true); }

bool Audio::deviceOpen() const {
  std::lock_guard lock(control_);
  return deviceId_ != 0;
}

int Audio::deviceRate() const {
  std::lock_guard lock(control_);
  return deviceId_ != 0 ? rate_ : 0;
}

std::int64_t Audio::samplesRendered() const { return samplesRendered_.load(); }

void Audio::startTicking(console::TickListener& listener) {
  {
    std::lock_guard lock(control_);
    ++starts_;
    const bool opened = deviceId_ == 0 && !deviceFailed_ && settings_.deviceAllowed && openDevice();
    if (deviceId_ != 0) {
      SDL_LockAudioDevice(deviceId_);
      deviceListener_ = &listener;
      runPending_ = true;
      deviceTicking_.store(true);
      SDL_UnlockAudioDevice(deviceId_);
      // A new device starts with the run: its first sample is the first tick's.
      if (opened) SDL_PauseAudioDevice(deviceId_, 0);
    } else {
      timerListener_ = &listener;
      timerStart_ = SteadyClock::now();
      timerNextTick_ = 1;  // the first tick one tick from now, as on a device's next buffer
    }
  }
  wakeWorker();
}

void Audio::setTone(int divisor) {
  toneDivisor_.store(divisor, std::memory_order_relaxed);
  toneRestart_.store(true, std::memory_order_relaxed);
}

void Audio::stopNow() {
  {
    std::lock_guard lock(control_);
    timerListener_ = nullptr;
    toneDivisor_.store(0);
    if (deviceId_ != 0) {
      SDL_LockAudioDevice(deviceId_);
      deviceListener_ = nullptr;
      runPending_ = false;
      playingDivisor_ = 0;
      toneRestart_.store(false);
      deviceTicking_.store(false);
      SDL_UnlockAudioDevice(deviceId_);
    }
  }
  wakeWorker();
}

void Audio::wakeWorker() noexcept {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

bool Audio::openDevice() {
  SignalsBlocked blocked;  // SDL's threads start in here
  QuietStderr quiet;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "KRAWLS");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    deviceFailed_ = true;
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = settings_.sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(settings_.bufferSamples);
  want.callback = &Audio::fillCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    // Not retried: each try costs the game's thread a noticeable moment,
    // and the timer keeps the pace anyway.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceFailed_ = true;
    return false;
  }
  // The callback does not run before the device is unpaused, which
  // startTicking does once the run is set up.
  rate_ = have.freq;
  samplesRendered_.store(0);
  deviceListener_ = nullptr;
  runPending_ = false;
  playingDivisor_ = 0;
  phase_ = 0;
  toneRestart_.store(false);
  deviceTicking_.store(false);
  deviceId_ = id;
  return true;
}

void Audio::closeDevice() {
  {
    QuietStderr quiet;
    SDL_CloseAudioDevice(deviceId_);  // waits for the callback to finish
    // Leaving the subsystem up would keep SDL's device watcher polling.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  deviceId_ = 0;
  deviceListener_ = nullptr;
  deviceTicking_.store(false);
}

void Audio::runTimerTicks(SteadyClock::time_point now) {
  // Every tick whose deadline has passed, so a late wake-up catches up
  // instead of shifting the rest of the run.
  while (timerListener_ != nullptr && timerStart_ + tickOffset(timerNextTick_) <= now) {
    console::TickListener* listener = timerListener_;
    ++timerNextTick_;
    if (!listener->onTick()) timerListener_ = nullptr;
  }
}

void Audio::workerLoop() {
  std::unique_lock lock(control_);
  bool quietKnown = false;
  SteadyClock::time_point quietSince{};
  const auto quietLimit = std::chrono::milliseconds(settings_.quietCloseMilliseconds);

  while (!quit_) {
    const auto now = SteadyClock::now();
    std::optional<SteadyClock::duration> timeout;
    if (timerListener_ != nullptr) {
      runTimerTicks(now);
      if (timerListener_ != nullptr) timeout = timerStart_ + tickOffset(timerNextTick_) - now;
    }
    if (deviceId_ != 0 && !deviceTicking_.load()) {
      if (!quietKnown || startsSeen_ != starts_) {
        quietKnown = true;
        quietSince = now;
        startsSeen_ = starts_;
      }
      const auto closeAt = quietSince + quietLimit;
      if (now >= closeAt) {
        closeDevice();
        quietKnown = false;
        continue;
      }
      timeout = timeout ? std::min(*timeout, closeAt - now) : closeAt - now;
    } else {
      quietKnown = false;
    }
    // Without a doorbell, look again now and then.
    if (wakeFd_ < 0) timeout = timeout ? std::min<SteadyClock::duration>(*timeout, std::chrono::milliseconds(10))
                                       : std::chrono::milliseconds(10);
    lock.unlock();

    // A relative timeout, recomputed from the deadline each time round:
    // immune to offset clocks, and never early.
    timespec ts{};
    timespec* tsp = nullptr;
    if (timeout) {
      const auto ns = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count());
      ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      tsp = &ts;
    }
    pollfd doorbell{wakeFd_, POLLIN, 0};
    if (ppoll(&doorbell, wakeFd_ >= 0 ? 1 : 0, tsp, nullptr) > 0) {
      std::uint64_t count;
      [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
    }
    lock.lock();
  }
}

void Audio::fillCallback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<Audio*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                  bytes / static_cast<int>(sizeof(std::int16_t)));
}

void Audio::fill(std::int16_t* out, int frames) {
  const std::int64_t base = samplesRendered_.load(std::memory_order_relaxed);
  if (runPending_) {
    runPending_ = false;
    runStartSample_ = base;
    runTick_ = 0;
  }
  int pos = 0;
  while (pos < frames) {
    int end = frames;
    if (deviceListener_ != nullptr) {
      // Tick k of the run falls on sample floor(k x 2048 x rate / 1,193,180).
      const std::int64_t tickAt =
          runStartSample_ + runTick_ * TIMER_PERIODS_PER_TICK * rate_ / TIMER_CLOCK_HZ - base;
      if (tickAt <= pos) {
        const bool more = deviceListener_->onTick();
        ++runTick_;
        if (toneRestart_.exchange(false, std::memory_order_relaxed)) {
          playingDivisor_ = toneDivisor_.load(std::memory_order_relaxed);
          phase_ = 0;  // a tone starts on its tick's sample, rising
        }
        if (!more) {
          deviceListener_ = nullptr;
          deviceTicking_.store(false);
          wakeWorker();  // starts the quiet count towards closing
        }
        continue;
      }
      end = static_cast<int>(std::min<std::int64_t>(frames, tickAt));
    }
    render(out + pos, end - pos);
    pos = end;
  }
  samplesRendered_.store(base + frames, std::memory_order_relaxed);
}

void Audio::render(std::int16_t* out, int frames) {
  if (playingDivisor_ == 0 || silencedBySignal.load(std::memory_order_relaxed)) {
    std::fill(out, out + frames, std::int16_t{0});
    return;
  }
  // Phase in units of 1 / (2 x rate x divisor) of a period, so that both a
  // sample's step and the half period are whole numbers. Each sample is the
  // average of the wave over its span: an edge inside it gives a value in
  // between, which keeps the wave from buzzing with aliases.
  const std::int64_t half = static_cast<std::int64_t>(rate_) * playingDivisor_;
  const std::int64_t period = 2 * half;
  const std::int64_t step = 2 * TIMER_CLOCK_HZ;
  auto highUpTo = [half, period](std::int64_t x) { return (x / period) * half + std::min(x % period, half); };
  for (int i = 0; i < frames; ++i) {
    const std::int64_t high = highUpTo(phase_ + step) - highUpTo(phase_);
    out[i] = static_cast<std::int16_t>(AMPLITUDE * (2 * high - step) / step);
    phase_ = (phase_ + step) % period;
  }
}

}  // namespace platform
