#include "sound/sound_device.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "sdl/quiet_stderr.h"
#include "sdl/sdl_library.h"
#include "sound/doorbell.h"
#include "sound/signals_blocked.h"

namespace sound {
namespace {

std::atomic<bool> leftBehind{false};

constexpr Nanoseconds NS_PER_MS = 1'000'000;

std::string sdlError() {
  const char* error = SDL_GetError();
  return error != nullptr && error[0] != '\0' ? error : "it gave no reason";
}

void fillCallback(void* synth, std::uint8_t* stream, int bytes) {
  static_cast<ToneSynth*>(synth)->fill(stream, bytes, monotonicNow());
}

}  // namespace

struct SoundDevice::Shared {
  Shared(std::shared_ptr<ToneSynth> s, const DeviceSettings& d) : settings(d), synth(std::move(s)) {}

  void run();
  // On the device's thread, without the lock: the device, or 0 with why not.
  SDL_AudioDeviceID openDevice(std::string& why, int& rate);
  void closeDevice(SDL_AudioDeviceID id);
  void setStage(std::string text);
  bool quietNow(Nanoseconds now) const;  // with the lock held

  enum class State { Closed, Opening, Open, Failed };

  const DeviceSettings settings;
  const std::shared_ptr<ToneSynth> synth;

  // Guards what follows; held only for a few assignments, never while SDL
  // is called.
  mutable std::mutex mutex;
  State state = State::Closed;
  std::uint64_t wants = 0;      // runs begun
  std::uint64_t wantsSeen = 0;  // by the device's thread
  Nanoseconds wantedAt = 0;
  bool quit = false;
  bool done = false;
  int rate = 0;
  std::string stage;    // what may be stuck while opening
  std::string failure;  // why the device could not be had
  Doorbell bell;        // the device thread's
  Doorbell doneBell;    // the end's
  std::thread thread;
};

SoundDevice::SoundDevice(std::shared_ptr<ToneSynth> synth, const DeviceSettings& settings)
    : shared_(std::make_shared<Shared>(std::move(synth), settings)) {
  SignalsBlocked blocked;
  // The thread holds the state too: left behind, stuck in a device, it
  // must not find it gone if it ever returns.
  shared_->thread = std::thread([self = shared_] { self->run(); });
}

SoundDevice::~SoundDevice() {
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    s.quit = true;
  }
  s.bell.ring();
  const Nanoseconds until = monotonicNow() + s.settings.closeWaitMilliseconds * NS_PER_MS;
  bool done = false;
  for (;;) {
    {
      std::lock_guard lock(s.mutex);
      done = s.done;
    }
    const Nanoseconds left = until - monotonicNow();
    if (done || left <= 0) break;
    s.doneBell.wait(left);
  }
  // A device that does not close in time is left to itself: the thread
  // holds what it needs, and the program's exit ends it. Its quieting of
  // stderr ends here, so that what the program says last is seen.
  if (done) {
    s.thread.join();
  } else {
    s.thread.detach();
    sdl::QuietStderr::lift();
    leftBehind.store(true);
  }
}

bool SoundDevice::leftOneBehind() { return leftBehind.load(); }

void SoundDevice::want() {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->wants;
    shared_->wantedAt = monotonicNow();
  }
  shared_->bell.ring();
}

bool SoundDevice::open() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state == Shared::State::Open;
}

int SoundDevice::rate() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state == Shared::State::Open ? shared_->rate : 0;
}

std::string SoundDevice::silenceReason() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->state == Shared::State::Failed) return shared_->failure;
  if (shared_->state == Shared::State::Opening) return shared_->stage;
  return "";
}

void SoundDevice::Shared::setStage(std::string text) {
  std::lock_guard lock(mutex);
  stage = std::move(text);
}

bool SoundDevice::Shared::quietNow(Nanoseconds now) const {
  const Nanoseconds last = std::max(synth->lastChangeAt(), wantedAt);
  return wants == wantsSeen && now >= last + settings.quietCloseMilliseconds * NS_PER_MS;
}

void SoundDevice::Shared::run() {
  std::unique_lock lock(mutex);
  SDL_AudioDeviceID id = 0;
  for (;;) {
    const Nanoseconds now = monotonicNow();
    std::optional<Nanoseconds> timeout;
    if (state == State::Open) {
      if (quit || quietNow(now)) {
        state = State::Closed;
        rate = 0;
        lock.unlock();
        closeDevice(id);
        lock.lock();
        id = 0;
        continue;
      }
      wantsSeen = wants;
      const Nanoseconds last = std::max(synth->lastChangeAt(), wantedAt);
      timeout = last + settings.quietCloseMilliseconds * NS_PER_MS - now;
    } else if (quit) {
      break;
    } else if (state == State::Closed && wants != wantsSeen) {
      wantsSeen = wants;
      state = State::Opening;
      stage.clear();
      lock.unlock();
      std::string why;
      int opened = 0;
      id = openDevice(why, opened);
      lock.lock();
      // Not tried again after a failure: the ticks keep the pace anyway.
      state = id != 0 ? State::Open : State::Failed;
      failure = why;
      rate = opened;
      stage.clear();
      continue;
    }
    lock.unlock();
    bell.wait(timeout);
    lock.lock();
  }
  lock.unlock();
  // SDL frees what it keeps for a thread (its error text) by itself only
  // for the threads it starts.
  SDL_TLSCleanup();
  lock.lock();
  done = true;
  lock.unlock();
  doneBell.ring();
}

SDL_AudioDeviceID SoundDevice::Shared::openDevice(std::string& why, int& opened) {
  setStage("SDL2 was still loading");
  if (!sdl::sdlAvailable()) return 0;  // its loader says why
  // Drivers that find no device or server say so on stderr, which is the
  // game's screen; the reason is given once the terminal is back.
  sdl::QuietStderr quiet;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "KRAWLS");
  setStage("SDL's audio was still starting");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = "no audio driver would start (" + sdlError() + ")";
    return 0;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  const std::string driver = std::string("the ") + (name != nullptr ? name : "unnamed") + " audio driver";
  setStage(driver + " was still opening a device");
  SDL_AudioSpec want{};
  want.freq = settings.sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(settings.bufferSamples);
  want.callback = &fillCallback;
  want.userdata = synth.get();
  SDL_AudioSpec have{};
  // Opened paused: the callback does not run before the synthesis knows
  // the device's rate.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    why = driver + " could not open a device (" + sdlError() + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  if (have.freq <= 0) {
    why = driver + " gave a device that plays " + std::to_string(have.freq) + " samples a second";
    closeDevice(id);
    return 0;
  }
  synth->start(have.freq);
  SDL_PauseAudioDevice(id, 0);
  opened = have.freq;
  return id;
}

void SoundDevice::Shared::closeDevice(SDL_AudioDeviceID id) {
  sdl::QuietStderr quiet;
  SDL_CloseAudioDevice(id);  // waits for the callback and the device's thread
  // Leaving the subsystem up would keep SDL's device watcher polling.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace sound
