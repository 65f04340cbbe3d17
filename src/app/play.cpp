#include "app/play.h"

#include <exception>

namespace app {

console::ProgramEnd play(ProgramBody body, console::Display& display, console::KeySource& keys,
                         console::Waiter& waiter, console::ToneOutput& tones, const console::WallClock& wallClock) {
  console::ConsoleServices consoleServices(display, keys, waiter, tones, wallClock);
  game::GameState state;

  console::ProgramEnd end;
  try {
    try {
      body(consoleServices.services, state);
    } catch (const console::FatalError& error) {
      end = console::reportFatalError(consoleServices.screen, consoleServices.keyboard, error);
    }
  } catch (const console::ProgramEnd& programEnd) {
    end = programEnd;
  } catch (const std::exception& error) {
    // Out of memory and the like: the host still goes back as found.
    end = console::ProgramEnd{1, 0, error.what()};
  }
  consoleServices.speaker.stop();
  return end;
}

}  // namespace app
