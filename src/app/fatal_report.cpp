/*
 * Builds one text from the error's message and place and uses it twice, on the game's screen and
 * in the returned ending.
 */
#include "app/fatal_report.h"

#include <string>

namespace app {

console::ProgramEnd reportFatalError(console::TextScreen& screen, console::Keyboard& keyboard,
                                     const console::FatalError& error) {
  const std::string report = error.message + " in " + error.place;
  // At column 1 the row counts as new already, so no extra one is started.
  if (screen.cursorColumn() != 1) screen.newLine();
  screen.printLine(report);
  screen.printLine("Hit any key to return to system");
  keyboard.waitKey();
  return console::ProgramEnd{1, 0, report};
}

}  // namespace app
