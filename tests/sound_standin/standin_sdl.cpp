// A stand-in for SDL2, built as libSDL2-2.0.so.0 and found through
// LD_LIBRARY_PATH before the installed one: it exports every function the
// game's loader asks for, and its sound device behaves as the environment
// variable KRAWLS_STANDIN_SDL says:
//
//   steady             a device that keeps time (the default)
//   fast               one that asks for samples eight times faster
//   one-byte           one that asks for one byte a call, in real time
//   zero-hz            one that opens at 0 samples a second
//   fail-open          one that cannot be opened
//   hang-constructor, hang-init, hang-open, hang-close, hang-lock
//                      the library's loading, SDL_InitSubSystem,
//                      SDL_OpenAudioDevice, SDL_CloseAudioDevice or
//                      SDL_LockAudioDevice never returns
//   crash-constructor, crash-callback
//                      the loading crashes, or the device's thread does
//                      after its first few calls
//
// With KRAWLS_STANDIN_SDL_RECORD=FILE the device writes what it was given
// to FILE and, to FILE.calls, for each call the monotonic time it was made
// and the byte it started at (two 64-bit numbers).
#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdl/sdl_functions.h"

namespace {

std::string behaviour() {
  const char* chosen = std::getenv("KRAWLS_STANDIN_SDL");
  return chosen != nullptr && chosen[0] != '\0' ? chosen : "steady";
}

bool is(const char* name) { return behaviour() == name; }

[[noreturn]] void hangForGood() {
  for (;;) pause();
}

// As a stray pointer would: the program's own handler for the fault runs.
[[noreturn]] void crash() {
  raise(SIGSEGV);
  std::abort();
}

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

__attribute__((constructor)) void loaded() {
  if (is("hang-constructor")) hangForGood();
  if (is("crash-constructor")) crash();
}

const char* lastError = "";

// The failure of SDL_GetError in the loader's list, which the stand-in's
// own takes the place of.
const char* missingMessage() { return lastError; }

// The one device.
struct Device {
  std::mutex lock;  // held while the callback runs, as SDL's device lock
  SDL_AudioSpec spec{};
  std::thread thread;
  std::atomic<bool> paused{true};
  std::atomic<bool> running{false};
  std::FILE* record = nullptr;
  std::string recordPath;
  std::vector<std::int64_t> calls;  // time, first byte: the device's thread only until closed
  std::int64_t bytes = 0;

  void play() {
    const bool fast = is("fast");
    const bool oneByte = is("one-byte");
    const bool crashes = is("crash-callback");
    const int frameBytes = 2 * spec.channels;
    // One buffer's time, or one millisecond of single bytes.
    const int perCall = oneByte ? 1 : spec.samples * frameBytes;
    const int callsPerRound = oneByte ? spec.freq * frameBytes / 1000 : 1;
    std::int64_t round = oneByte ? 1'000'000 : static_cast<std::int64_t>(spec.samples) * 1'000'000'000 / spec.freq;
    if (fast) round /= 8;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(perCall));
    std::int64_t next = monotonicNs();
    int made = 0;
    while (running.load()) {
      if (!paused.load()) {
        for (int i = 0; i < callsPerRound; ++i) {
          {
            std::lock_guard held(lock);
            calls.push_back(monotonicNs());
            calls.push_back(bytes);
            spec.callback(spec.userdata, buffer.data(), perCall);
          }
          if (record != nullptr) std::fwrite(buffer.data(), 1, buffer.size(), record);
          bytes += perCall;
        }
        if (crashes && ++made == 5) crash();
      }
      next += round;
      timespec at{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
      }
    }
  }

  void finish() {
    if (record == nullptr) return;
    std::fclose(record);
    record = nullptr;
    if (std::FILE* out = std::fopen((recordPath + ".calls").c_str(), "wb")) {
      std::fwrite(calls.data(), sizeof(std::int64_t), calls.size(), out);
      std::fclose(out);
    }
  }
};

Device* device = nullptr;

}  // namespace

// Each function the loader asks for, failing as SDL does without the
// subsystem, unless one of the stand-in's own below takes its place.
#define STANDIN_FUNCTION(result, name, parameters, arguments, failure)  \
  extern "C" __attribute__((weak)) result standin_##name parameters;    \
  extern "C" result SDLCALL name parameters {                           \
    if (&standin_##name != nullptr) return standin_##name arguments;    \
    lastError = "the stand-in has no such thing";                       \
    return failure;                                                     \
  }
KRAWLS_SDL_FUNCTIONS(STANDIN_FUNCTION)
#undef STANDIN_FUNCTION

extern "C" const char* standin_SDL_GetError() { return lastError; }

extern "C" SDL_bool standin_SDL_SetHint(const char*, const char*) { return SDL_TRUE; }

extern "C" int standin_SDL_InitSubSystem(Uint32 flags) {
  if (is("hang-init")) hangForGood();
  if ((flags & SDL_INIT_AUDIO) == 0) {
    lastError = "the stand-in has no video";
    return -1;
  }
  return 0;
}

extern "C" void standin_SDL_QuitSubSystem(Uint32) {}

extern "C" void standin_SDL_TLSCleanup() {}

extern "C" const char* standin_SDL_GetCurrentAudioDriver() { return "stand-in"; }

extern "C" SDL_AudioDeviceID standin_SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired,
                                                         SDL_AudioSpec* obtained, int) {
  if (is("hang-open")) hangForGood();
  if (is("fail-open") || device != nullptr) {
    lastError = "no device here";
    return 0;
  }
  device = new Device;
  device->spec = *desired;
  if (device->spec.samples == 0) device->spec.samples = 512;
  if (is("zero-hz")) device->spec.freq = 0;
  device->spec.size = static_cast<Uint32>(device->spec.samples * 2 * device->spec.channels);
  *obtained = device->spec;
  if (const char* path = std::getenv("KRAWLS_STANDIN_SDL_RECORD"); path != nullptr && path[0] != '\0') {
    device->recordPath = path;
    device->record = std::fopen(path, "wb");
  }
  return 2;
}

extern "C" void standin_SDL_PauseAudioDevice(SDL_AudioDeviceID, int pauseOn) {
  if (device == nullptr || device->spec.freq <= 0) return;
  device->paused.store(pauseOn != 0);
  if (!device->running.exchange(true)) device->thread = std::thread([] { device->play(); });
}

// Not among the loader's: the game never takes the device's lock, which a
// library may hold for as long as it likes.
extern "C" void SDLCALL SDL_LockAudioDevice(SDL_AudioDeviceID) {
  if (is("hang-lock")) hangForGood();
  if (device != nullptr) device->lock.lock();
}

extern "C" void SDLCALL SDL_UnlockAudioDevice(SDL_AudioDeviceID) {
  if (device != nullptr) device->lock.unlock();
}

extern "C" void standin_SDL_CloseAudioDevice(SDL_AudioDeviceID) {
  if (is("hang-close")) hangForGood();
  if (device == nullptr) return;
  device->running.store(false);
  if (device->thread.joinable()) device->thread.join();
  device->finish();
  delete device;
  device = nullptr;
}
