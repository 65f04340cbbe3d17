#include "app/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/standard_streams.h"
#include "app/wall_clock.h"
#include "console/program_end.h"
#include "sdl/sdl_library.h"
#include "sound/audio.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace app {
namespace {

// One run of the game on the host given, with the clock of this machine.
console::ProgramEnd play(const KeyHook& wrapKeys, console::ToneOutput& audio, console::Display& display,
                         console::KeySource& keys, console::Waiter& waiter) {
  SystemClock wallClock;
  return app::play(display, keys, waiter, audio, wallClock, wrapKeys);
}

sound::AudioSettings audioSettings(bool sound) {
  sound::AudioSettings settings;
  settings.deviceAllowed = sound;
  return settings;
}

void printReport(const console::ProgramEnd& end) {
  if (!end.report.empty()) std::fprintf(stderr, "krawls: %s\n", end.report.c_str());
}

// A sound device left hanging may write through a stream the C library
// would flush at exit, for ever: the program then leaves without that.
int leaveWith(int status) {
  if (sound::Audio::leftADeviceBehind()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  return status;
}

// Only once the terminal or the window is back: on the game's screen it
// would be drawn over. `deviceSilence` is the sound's own reason, read
// before the sound was ended.
void explainSilence(bool soundAsked, const std::string& deviceSilence) {
  if (!soundAsked) return;
  if (const std::string why = sdl::sdlMissingReason(); !why.empty()) {
    std::fprintf(stderr, "krawls: no sound: it needs the SDL2 library (%s); install the package %s\n", why.c_str(),
                 sdl::SDL_PACKAGE);
  } else if (!deviceSilence.empty()) {
    std::fprintf(stderr, "krawls: no sound: %s\n", deviceSilence.c_str());
  }
}

int playInWindow(const KeyHook& wrapKeys, const CommandLine& line) {
  if (!sdl::sdlAvailable()) {
    std::fprintf(stderr, "krawls: the window needs the SDL2 library (%s); install the package %s\n",
                 sdl::sdlMissingReason().c_str(), sdl::SDL_PACKAGE);
    return 2;
  }
  console::ProgramEnd end;
  std::string silence;
  {
    // The sound outlives the window: its device, given a bounded time to
    // close, is waited for only once the window is gone.
    sound::Audio audio(audioSettings(line.sound));
    try {
      window::Window window;
      end = play(wrapKeys, audio, window, window, window);
      window.finish();
    } catch (const window::WindowError& error) {
      end = console::ProgramEnd{2, 0, std::string("cannot open a window: ") + error.what()};
    }
    silence = audio.silenceReason();
  }
  printReport(end);
  explainSilence(line.soundAsked, silence);
  return leaveWith(end.status);
}

int playInTerminal(const KeyHook& wrapKeys, const CommandLine& line) {
  if (!terminal::Terminal::interactive()) {
    std::fputs("krawls: needs an interactive terminal (standard input and output), or --window\n", stderr);
    return 2;
  }
  if (terminal::Terminal::cannotPlaceCursor()) {
    std::fputs("krawls: this terminal (TERM=dumb) cannot place the cursor; run the game in a full terminal\n", stderr);
    return 2;
  }
  console::ProgramEnd end;
  std::string silence;
  {
    // The sound outlives the terminal: its device, given a bounded time to
    // close, is waited for only once the terminal is back as found.
    sound::Audio audio(audioSettings(line.sound));
    // The sound falls silent the moment a signal ends the program.
    terminal::Terminal terminal(&sound::Audio::silenceFromSignal);
    end = play(wrapKeys, audio, terminal.display(), terminal, terminal);
    terminal.finish(end.signal);
    silence = audio.silenceReason();
  }
  printReport(end);
  explainSilence(line.soundAsked, silence);
  return leaveWith(end.status);
}

}  // namespace

int launch(int argc, char** argv, const KeyHook& wrapKeys) {
  openMissingStandardStreams();
  const char* ssh = std::getenv("SSH_CONNECTION");
  const CommandLine line = parseCommandLine(argc, argv, ssh != nullptr && ssh[0] != '\0');
  if (const auto status = answerWithoutPlaying(line, stdout, stderr)) return *status;
  return line.window ? playInWindow(wrapKeys, line) : playInTerminal(wrapKeys, line);
}

}  // namespace app
