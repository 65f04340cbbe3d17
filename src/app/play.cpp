/*
 * Builds the console services around the host's parts, runs the game on them and turns what it
 * throws into the returned ending. If the game simply returns, the default ending stands.
 */
#include "app/play.h"

#include <exception>
#include <string>

#include "app/fatal_report.h"
#include "console/services.h"

namespace app {

console::ProgramEnd play(console::Display& display, console::KeySource& keys, console::Waiter& waiter,
                         console::ToneOutput& tones, const console::WallClock& wallClock, const KeyHook& wrapKeys) {
  game::GameState state;
  // Declared before the services, which keep reading from it, so it is destroyed after them.
  const std::unique_ptr<console::KeySource> wrapped = wrapKeys ? wrapKeys(keys, display, state) : nullptr;
  console::ConsoleServices consoleServices(display, wrapped ? *wrapped : keys, waiter, tones, wallClock);

  console::ProgramEnd end;
  try {
    // The inner try lets the outer handlers also catch what is thrown while the fatal error's
    // report is shown.
    try {
      game::runProgram(consoleServices.services, state);
    } catch (const console::FatalError& error) {
      end = reportFatalError(consoleServices.screen, consoleServices.keyboard, error);
    }
  } catch (const console::ProgramEnd& programEnd) {
    end = programEnd;
  } catch (const console::InternalError& error) {
    end = console::ProgramEnd{console::INTERNAL_ERROR_STATUS, 0, std::string("internal error: ") + error.what()};
  } catch (const std::exception& error) {
    // Out of memory and the like: the host still goes back as found.
    end = console::ProgramEnd{1, 0, error.what()};
  }
  consoleServices.speaker.stop();
  return end;
}

}  // namespace app
