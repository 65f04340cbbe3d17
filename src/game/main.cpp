// Builds the one instance of every service on the real platform and runs
// the game. Every way out comes back here, so the sound is cut off and the
// terminal put back in one place.
#include <cstdio>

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

int main() {
  if (!platform::Terminal::interactive()) {
    std::fputs("krawls: needs an interactive terminal (standard input and output)\n", stderr);
    return 2;
  }

  platform::Terminal terminal;
  platform::Audio audio;
  platform::SystemClock wallClock;

  console::TextScreen screen(terminal.display());
  console::Keyboard keyboard(terminal, terminal);
  console::LineInput lineInput(screen, keyboard, terminal);
  console::Speaker speaker(audio, terminal);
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
  }

  speaker.stop();
  terminal.finish(end.signal);
  if (!end.report.empty()) std::fprintf(stderr, "krawls: %s\n", end.report.c_str());
  return end.status;
}
