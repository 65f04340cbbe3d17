/*
 * Prints a fatal error on a line of its own, waits for a key, then returns status 1 with the same
 * text as the report.
 */
#include "console/program_end.h"

#include "console/keyboard.h"
#include "console/text_screen.h"

namespace console {

ProgramEnd reportFatalError(TextScreen& screen, Keyboard& keyboard, const FatalError& error) {
  const std::string report = error.message + " in " + error.place;
  if (screen.cursorColumn() != 1) screen.newLine();
  screen.printLine(report);
  screen.printLine("Hit any key to return to system");
  keyboard.waitKey();
  return ProgramEnd{1, 0, report};
}

}  // namespace console
