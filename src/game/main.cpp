// Builds the one instance of every service on the real platform and runs
// the game. Every way out comes back here, so the sound is cut off and the
// terminal put back in one place.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/program_end.h"
#include "console/random_source.h"
#include "console/speaker.h"
#include "console/text_screen.h"
#include "game/game_state.h"
#include "platform/audio.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"
#include "platform/window.h"

namespace {

// One run of the game on the host given; returns how the program ends.
console::ProgramEnd play(console::Display& display, console::KeySource& keys, console::Waiter& waiter) {
  platform::Audio audio;
  platform::SystemClock wallClock;

  console::TextScreen screen(display);
  console::Keyboard keyboard(keys, waiter);
  console::LineInput lineInput(screen, keyboard, waiter);
  console::Speaker speaker(audio, waiter);
  console::Clock clock(wallClock);
  console::RandomSource random;

  game::Console services{screen, keyboard, lineInput, speaker, clock, random};
  game::GameState state;

  console::ProgramEnd end;
  try {
    try {
      game::runProgram(services, state);
    } catch (const console::FatalError& error) {
      end = console::reportFatalError(screen, keyboard, error);
    }
  } catch (const console::ProgramEnd& programEnd) {
    end = programEnd;
  } catch (const std::exception& error) {
    // Out of memory and the like: the terminal still goes back as found.
    end = console::ProgramEnd{1, 0, error.what()};
  }
  speaker.stop();
  return end;
}

void printReport(const console::ProgramEnd& end) {
  if (!end.report.empty()) std::fprintf(stderr, "krawls: %s\n", end.report.c_str());
}

// Started with neither a terminal on standard input nor one on standard
// output (from a desktop menu, say), the game opens a window of its own
// where it can. KRAWLS_WINDOW=1 asks for the window anyway, 0 never.
bool wantsWindow() {
  const char* setting = std::getenv("KRAWLS_WINDOW");
  if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
  if (setting != nullptr && std::strcmp(setting, "1") == 0) return true;
  return !isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO);
}

}  // namespace

int main() {
  if (wantsWindow() && platform::Window::available()) {
    try {
      platform::Window window;
      const console::ProgramEnd end = play(window, window, window);
      window.finish();
      printReport(end);
      return end.status;
    } catch (const platform::WindowError& error) {
      std::fprintf(stderr, "krawls: no window: %s\n", error.what());
    }
  }

  if (!platform::Terminal::interactive()) {
    std::fputs("krawls: needs an interactive terminal (standard input and output)\n", stderr);
    return 2;
  }
  if (platform::Terminal::cannotPlaceCursor()) {
    std::fputs("krawls: this terminal (TERM=dumb) cannot place the cursor; run the game in a full terminal\n", stderr);
    return 2;
  }
  platform::Terminal terminal;
  const console::ProgramEnd end = play(terminal.display(), terminal, terminal);
  terminal.finish(end.signal);
  printReport(end);
  return end.status;
}
