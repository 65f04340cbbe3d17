#include "sound/audio.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "sdl/quiet_stderr.h"
#include "sdl/sdl_library.h"

namespace sound {

using sdl::QuietStderr;
using sdl::sdlAvailable;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t TIMER_CLOCK_HZ = console::TONE_CLOCK_HZ;
constexpr std::int64_t TIMER_PERIODS_PER_TICK = console::TICK_PERIODS;
// About 0.3 of full scale: loud enough, and a square wave at full scale is
// unpleasant.
constexpr std::int64_t AMPLITUDE = 9830;

// How often a run on the device compares the device's clock with the wall
// clock.
constexpr auto WATCH_INTERVAL = std::chrono::milliseconds(20);
// A device's clock may run this much slower than the wall clock (one part
// in this many) without being taken for one that falls behind.
constexpr std::int64_t CLOCK_TOLERANCE_PARTS = 32;
// A device that fell behind takes runs again once it has kept time for
// this long, give or take two buffers.
constexpr auto RECOVERY_SPAN = std::chrono::milliseconds(200);

std::atomic<bool> leftBehind{false};

// What a signal handler must reach: one flag, read by the audio callback.
std::atomic<bool> silencedBySignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Threads started meanwhile (ours and, through them, SDL's) inherit a mask
// that leaves the termination and terminal signals to the game's thread.
// Faults stay unblocked: a blocked fault would kill the program without its
// handler. The game's own thread never runs with these blocked.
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

struct Audio::Engine {
  explicit Engine(const AudioSettings& chosen) : settings(chosen) {
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~Engine() {
    if (wakeFd >= 0) close(wakeFd);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Where the device is. Only the device thread moves it out of Opening and
  // Closing, and calls into SDL that may block (opening, closing) run
  // there alone, without the lock.
  enum class Device { Closed, Opening, Open, Closing, Failed };

  void startTicking(console::TickListener& listener);
  void stopNow();
  void timerLoop();
  static void deviceLoop(const std::shared_ptr<Engine>& self);
  void quitAndWait();

  // With `control` held:
  void runTimerTicks(SteadyClock::time_point now);
  void startTimerRun(console::TickListener& listener, SteadyClock::time_point now);
  void startDeviceRun(console::TickListener& listener, SteadyClock::time_point now);
  void moveRunToDevice(SteadyClock::time_point now);
  void moveRunToTimer(SteadyClock::time_point now);
  void lookAtDevice(SteadyClock::time_point now);
  SteadyClock::duration bufferTime() const;

  // Without `control` held, on the device thread:
  SDL_AudioDeviceID openDevice(SDL_AudioSpec& have);

  void wakeTimer() noexcept;
  static void fillCallback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* out, int frames);
  void render(std::int16_t* out, int frames);

  const AudioSettings settings;

  // Guards the choice of tick source, the timer's schedule, the device's
  // state and the watch on its clock; each holder keeps it only for a few
  // assignments. The audio callback never takes it.
  mutable std::mutex control;
  std::condition_variable changed;  // the device's state, and requests for it
  Device device = Device::Closed;
  bool reopen = false;  // a run asked for the device while it was closing
  bool quit = false;
  bool deviceThreadDone = false;
  SDL_AudioDeviceID deviceId = 0;
  console::TickListener* timerListener = nullptr;
  SteadyClock::time_point timerStart{};
  std::int64_t timerNextTick = 0;
  std::uint64_t starts = 0;

  // The device's clock against the wall clock: how far it has fallen behind
  // since it was last looked at, and whether it has fallen too far, after
  // which runs stay on the timer until it has kept time again.
  SteadyClock::time_point lookedAt{};
  std::int64_t lookedSamples = 0;
  SteadyClock::duration behind{};
  bool lagging = false;

  // The callback's own state: changed elsewhere only under SDL's device lock.
  console::TickListener* deviceListener = nullptr;
  bool runPending = false;  // a run starts at the next buffer
  std::int64_t runStartSample = 0;
  std::int64_t runTick = 0;
  std::int64_t phase = 0;  // in half-units: see render()
  int playingDivisor = 0;
  int rate = 0;

  std::atomic<bool> deviceTicking{false};
  std::atomic<int> toneDivisor{0};
  std::atomic<bool> toneRestart{false};
  std::atomic<std::int64_t> samplesRendered{0};

  int wakeFd = -1;  // eventfd: the timer thread's doorbell
  std::thread timerThread;
  std::thread deviceThread;
};

// --- the game's side ------------------------------------------------------------

Audio::Audio(const AudioSettings& settings) : engine_(std::make_shared<Engine>(settings)) {
  SignalsBlocked blocked;
  Engine* engine = engine_.get();
  engine->timerThread = std::thread([engine] { engine->timerLoop(); });
  // The device thread holds the engine too: it may be left behind, stuck
  // in a device, and must not find the engine gone if it ever returns.
  if (settings.deviceAllowed) engine->deviceThread = std::thread([self = engine_] { Engine::deviceLoop(self); });
}

Audio::~Audio() { engine_->quitAndWait(); }

void Audio::silenceFromSignal() noexcept { silencedBySignal.store(true); }

bool Audio::leftADeviceBehind() { return leftBehind.load(); }

bool Audio::deviceOpen() const {
  std::lock_guard lock(engine_->control);
  return engine_->device == Engine::Device::Open;
}

int Audio::deviceRate() const {
  std::lock_guard lock(engine_->control);
  return engine_->device == Engine::Device::Open ? engine_->rate : 0;
}

std::int64_t Audio::samplesRendered() const { return engine_->samplesRendered.load(); }

bool Audio::deviceTicking() const { return engine_->deviceTicking.load(); }

void Audio::startTicking(console::TickListener& listener) { engine_->startTicking(listener); }

void Audio::setTone(int divisor) {
  engine_->toneDivisor.store(divisor, std::memory_order_relaxed);
  engine_->toneRestart.store(true, std::memory_order_relaxed);
}

void Audio::stopNow() { engine_->stopNow(); }

void Audio::Engine::startTicking(console::TickListener& listener) {
  // The first note opens SDL2 (sdl_library.h) here, before the wait for the
  // device, which is the device's alone: the load, once a run of the
  // program, delays this one note instead of starting its run on the timer.
  if (settings.deviceAllowed) sdlAvailable();
  {
    std::unique_lock lock(control);
    ++starts;
    if (settings.deviceAllowed) {
      if (device == Device::Closed) {
        device = Device::Opening;
        changed.notify_all();
      } else if (device == Device::Closing) {
        reopen = true;
      }
      // A device that opens quickly starts with the run, its first sample
      // the first tick's; a slow one joins the run once it is open.
      changed.wait_for(lock, std::chrono::milliseconds(settings.openWaitMilliseconds),
                       [this] { return device != Device::Opening && device != Device::Closing; });
    }
    const auto now = SteadyClock::now();
    if (device == Device::Open) lookAtDevice(now);  // one that fell behind may have caught up
    if (device == Device::Open && !lagging) {
      startDeviceRun(listener, now);
    } else {
      startTimerRun(listener, now);
    }
  }
  wakeTimer();
}

void Audio::Engine::stopNow() {
  {
    std::lock_guard lock(control);
    timerListener = nullptr;
    toneDivisor.store(0);
    if (device == Device::Open) {
      SDL_LockAudioDevice(deviceId);
      deviceListener = nullptr;
      runPending = false;
      playingDivisor = 0;
      toneRestart.store(false);
      deviceTicking.store(false);
      SDL_UnlockAudioDevice(deviceId);
    }
  }
  wakeTimer();
}

void Audio::Engine::quitAndWait() {
  {
    std::lock_guard lock(control);
    quit = true;
    timerListener = nullptr;
    if (device == Device::Open) device = Device::Closing;
    changed.notify_all();
  }
  wakeTimer();
  timerThread.join();  // it never waits on the device
  if (!deviceThread.joinable()) return;
  std::unique_lock lock(control);
  const bool done = changed.wait_for(lock, std::chrono::milliseconds(settings.closeWaitMilliseconds),
                                     [this] { return deviceThreadDone; });
  lock.unlock();
  // A device that does not close in time is left to itself: the thread
  // holds what it needs, and the program's exit ends it. Its quieting of
  // stderr ends here, so that what the program says last is seen.
  if (done) {
    deviceThread.join();
  } else {
    deviceThread.detach();
    QuietStderr::lift();
    leftBehind.store(true);
  }
}

void Audio::Engine::wakeTimer() noexcept {
  if (wakeFd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof one);
}

// --- where the ticks come from ---------------------------------------------------

void Audio::Engine::startTimerRun(console::TickListener& listener, SteadyClock::time_point now) {
  timerListener = &listener;
  timerStart = now;
  timerNextTick = 1;  // the first tick one tick from now, as on a device's next buffer
}

void Audio::Engine::startDeviceRun(console::TickListener& listener, SteadyClock::time_point now) {
  SDL_LockAudioDevice(deviceId);
  deviceListener = &listener;
  runPending = true;
  deviceTicking.store(true);
  SDL_UnlockAudioDevice(deviceId);
  // Only what the device falls behind during the run counts.
  lookedAt = now;
  lookedSamples = samplesRendered.load();
  behind = SteadyClock::duration::zero();
}

// The device takes over a run the timer has been ticking: its next buffer
// starts with the timer's next tick, sounding the tone of the moment.
void Audio::Engine::moveRunToDevice(SteadyClock::time_point now) {
  console::TickListener* listener = timerListener;
  timerListener = nullptr;
  SDL_LockAudioDevice(deviceId);
  deviceListener = listener;
  runPending = true;
  playingDivisor = toneDivisor.load();
  phase = 0;
  toneRestart.store(false);
  deviceTicking.store(true);
  SDL_UnlockAudioDevice(deviceId);
  // Only what the device falls behind during the run counts.
  lookedAt = now;
  lookedSamples = samplesRendered.load();
  behind = SteadyClock::duration::zero();
}

// The timer takes over from a device that fell behind, from the next tick.
void Audio::Engine::moveRunToTimer(SteadyClock::time_point now) {
  SDL_LockAudioDevice(deviceId);
  console::TickListener* listener = deviceListener;
  deviceListener = nullptr;
  runPending = false;
  playingDivisor = 0;
  deviceTicking.store(false);
  SDL_UnlockAudioDevice(deviceId);
  if (listener != nullptr) startTimerRun(*listener, now);
}

SteadyClock::duration Audio::Engine::bufferTime() const {
  return std::chrono::nanoseconds(std::int64_t{settings.bufferSamples} * 1'000'000'000 / std::max(rate, 1));
}

void Audio::Engine::lookAtDevice(SteadyClock::time_point now) {
  const std::int64_t samples = samplesRendered.load();
  const auto elapsed = now - lookedAt;
  const auto heard = std::chrono::nanoseconds((samples - lookedSamples) * 1'000'000'000 / std::max(rate, 1));
  if (!lagging) {
    // A device ahead of the wall clock (a buffer rendered early) earns no
    // credit against falling behind later.
    behind = std::max(SteadyClock::duration::zero(), behind + elapsed - elapsed / CLOCK_TOLERANCE_PARTS - heard);
    lookedAt = now;
    lookedSamples = samples;
    if (behind > std::chrono::milliseconds(settings.behindLimitMilliseconds)) {
      lagging = true;
      behind = SteadyClock::duration::zero();
      if (deviceTicking.load()) moveRunToTimer(now);
    }
  } else if (elapsed >= RECOVERY_SPAN) {
    if (heard + 2 * bufferTime() >= elapsed - elapsed / CLOCK_TOLERANCE_PARTS) lagging = false;
    lookedAt = now;
    lookedSamples = samples;
  }
}

void Audio::Engine::runTimerTicks(SteadyClock::time_point now) {
  // Every tick whose deadline has passed, so a late wake-up catches up
  // instead of shifting the rest of the run.
  while (timerListener != nullptr && timerStart + tickOffset(timerNextTick) <= now) {
    console::TickListener* listener = timerListener;
    ++timerNextTick;
    if (!listener->onTick()) timerListener = nullptr;
  }
}

void Audio::Engine::timerLoop() {
  std::unique_lock lock(control);
  bool quietKnown = false;
  std::uint64_t startsSeen = 0;
  SteadyClock::time_point quietSince{};
  const auto quietLimit = std::chrono::milliseconds(settings.quietCloseMilliseconds);

  while (!quit) {
    const auto now = SteadyClock::now();
    std::optional<SteadyClock::duration> timeout;
    const auto soonest = [&timeout](SteadyClock::duration d) { timeout = timeout ? std::min(*timeout, d) : d; };
    if (timerListener != nullptr) {
      runTimerTicks(now);
      if (timerListener != nullptr) soonest(timerStart + tickOffset(timerNextTick) - now);
    }
    if (device == Device::Open) {
      // The device's clock is watched while it ticks a run, and while the
      // timer ticks one for it, to hand the run back once it keeps time.
      if (deviceTicking.load() || (lagging && timerListener != nullptr)) {
        lookAtDevice(now);
        soonest(WATCH_INTERVAL);
      }
      if (timerListener != nullptr && !lagging) moveRunToDevice(now);
    }
    const bool quiet = device == Device::Open && !deviceTicking.load() && timerListener == nullptr;
    if (quiet) {
      if (!quietKnown || startsSeen != starts) {
        quietKnown = true;
        quietSince = now;
        startsSeen = starts;
      }
      const auto closeAt = quietSince + quietLimit;
      if (now >= closeAt) {
        device = Device::Closing;
        changed.notify_all();
        quietKnown = false;
        continue;
      }
      soonest(closeAt - now);
    } else {
      quietKnown = false;
    }
    // Without a doorbell, look again now and then.
    if (wakeFd < 0) soonest(std::chrono::milliseconds(10));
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
    pollfd doorbell{wakeFd, POLLIN, 0};
    if (ppoll(&doorbell, wakeFd >= 0 ? 1 : 0, tsp, nullptr) > 0) {
      std::uint64_t count;
      [[maybe_unused]] const auto got = read(wakeFd, &count, sizeof count);
    }
    lock.lock();
  }
}

// --- the device ------------------------------------------------------------------

void Audio::Engine::deviceLoop(const std::shared_ptr<Engine>& self) {
  Engine& e = *self;
  std::unique_lock lock(e.control);
  for (;;) {
    e.changed.wait(lock, [&e] { return e.device == Device::Opening || e.device == Device::Closing || e.quit; });
    if (e.device == Device::Opening) {
      lock.unlock();
      SDL_AudioSpec have{};
      const SDL_AudioDeviceID id = e.openDevice(have);
      lock.lock();
      if (id == 0) {
        // Not retried: the timer keeps the pace anyway.
        e.device = Device::Failed;
      } else {
        // The callback has not run yet: its state is still ours to set.
        e.deviceId = id;
        e.rate = have.freq;
        e.samplesRendered.store(0);
        e.deviceListener = nullptr;
        e.runPending = false;
        e.playingDivisor = 0;
        e.phase = 0;
        e.toneRestart.store(false);
        e.deviceTicking.store(false);
        e.lookedAt = SteadyClock::now();
        e.lookedSamples = 0;
        e.behind = SteadyClock::duration::zero();
        e.device = e.quit ? Device::Closing : Device::Open;
        SDL_PauseAudioDevice(id, 0);
        if (e.device == Device::Open && e.timerListener != nullptr && !e.lagging) e.moveRunToDevice(e.lookedAt);
      }
      e.changed.notify_all();
      e.wakeTimer();  // to watch the device, or count its quiet
      continue;
    }
    if (e.device == Device::Closing) {
      const SDL_AudioDeviceID id = e.deviceId;
      lock.unlock();
      {
        QuietStderr quiet;
        SDL_CloseAudioDevice(id);  // waits for the callback and the device's thread
        // Leaving the subsystem up would keep SDL's device watcher polling.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
      lock.lock();
      e.deviceId = 0;
      e.deviceListener = nullptr;
      e.deviceTicking.store(false);
      e.device = e.reopen && !e.quit ? Device::Opening : Device::Closed;
      e.reopen = false;
      e.changed.notify_all();
      continue;
    }
    break;  // quitting, with nothing open
  }
  // SDL frees what it keeps for a thread (its error text) by itself only
  // for the threads it starts.
  SDL_TLSCleanup();
  e.deviceThreadDone = true;
  e.changed.notify_all();
}

SDL_AudioDeviceID Audio::Engine::openDevice(SDL_AudioSpec& have) {
  QuietStderr quiet;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "KRAWLS");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = settings.sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(settings.bufferSamples);
  want.callback = &Engine::fillCallback;
  want.userdata = this;
  // Opened paused: the callback does not run before the caller has set up
  // its state.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return id;
}

void Audio::Engine::fillCallback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<Engine*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                   bytes / static_cast<int>(sizeof(std::int16_t)));
}

void Audio::Engine::fill(std::int16_t* out, int frames) {
  const std::int64_t base = samplesRendered.load(std::memory_order_relaxed);
  if (runPending) {
    runPending = false;
    runStartSample = base;
    runTick = 0;
  }
  int pos = 0;
  while (pos < frames) {
    int end = frames;
    if (deviceListener != nullptr) {
      // Tick k of the run falls on sample floor(k x 2048 x rate / 1,193,180).
      const std::int64_t tickAt = runStartSample + runTick * TIMER_PERIODS_PER_TICK * rate / TIMER_CLOCK_HZ - base;
      if (tickAt <= pos) {
        const bool more = deviceListener->onTick();
        ++runTick;
        if (toneRestart.exchange(false, std::memory_order_relaxed)) {
          playingDivisor = toneDivisor.load(std::memory_order_relaxed);
          phase = 0;  // a tone starts on its tick's sample, rising
        }
        if (!more) {
          deviceListener = nullptr;
          deviceTicking.store(false);
          wakeTimer();  // starts the quiet count towards closing
        }
        continue;
      }
      end = static_cast<int>(std::min<std::int64_t>(frames, tickAt));
    }
    render(out + pos, end - pos);
    pos = end;
  }
  samplesRendered.store(base + frames, std::memory_order_relaxed);
}

void Audio::Engine::render(std::int16_t* out, int frames) {
  if (playingDivisor == 0 || silencedBySignal.load(std::memory_order_relaxed)) {
    std::fill(out, out + frames, std::int16_t{0});
    return;
  }
  // Phase in units of 1 / (2 x rate x divisor) of a period, so that both a
  // sample's step and the half period are whole numbers. Each sample is the
  // average of the wave over its span: an edge inside it gives a value in
  // between, which keeps the wave from buzzing with aliases.
  const std::int64_t half = static_cast<std::int64_t>(rate) * playingDivisor;
  const std::int64_t period = 2 * half;
  const std::int64_t step = 2 * TIMER_CLOCK_HZ;
  auto highUpTo = [half, period](std::int64_t x) { return (x / period) * half + std::min(x % period, half); };
  for (int i = 0; i < frames; ++i) {
    const std::int64_t high = highUpTo(phase + step) - highUpTo(phase);
    out[i] = static_cast<std::int16_t>(AMPLITUDE * (2 * high - step) / step);
    phase = (phase + step) % period;
  }
}

}  // namespace sound
