// The ways the program ends from inside a service, carried to main() as
// exceptions so every way out passes through the same terminal restore.
#pragma once

#include <stdexcept>
#include <string>

namespace console {

// The program ends now: `status` is the exit status. When `signal` is not 0
// the program was ended by that signal and main() re-raises it after the
// terminal is restored. `report` is printed on stderr once the terminal is
// back (it was shown on the game's screen, which leaving it wipes).
struct ProgramEnd {
  int status = 0;
  int signal = 0;
  std::string report;
};

// What the game's rules call fatal: an argument out of range for a screen
// operation, a subscript out of range. The run of the game that every host
// calls (app/play.h) shows the report on the screen, waits for a key and
// ends with status 1.
struct FatalError {
  std::string message;  // e.g. "Illegal function call"
  std::string place;    // the operation, e.g. "moveCursor"
};

// A broken contract of the program itself, such as a cell outside the
// display reaching a host: a programming error, never the player's. Its
// text names the call and its arguments; main() reports it on stderr once
// the terminal is restored (a report on the game's screen would be wiped
// with it) and ends with INTERNAL_ERROR_STATUS.
struct InternalError : std::logic_error {
  using std::logic_error::logic_error;
};
inline constexpr int INTERNAL_ERROR_STATUS = 70;

[[noreturn]] inline void illegalFunctionCall(const char* place) {
  throw FatalError{"Illegal function call", place};
}

}  // namespace console
