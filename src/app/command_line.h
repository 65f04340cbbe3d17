// The few options the host takes. With no arguments the game runs as it
// always has; the options only choose where it is shown and whether it is
// heard, or print something and end before a terminal is looked at.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace app {

extern const char VERSION_TEXT[];  // "krawls" and the version of project()
extern const char USAGE_TEXT[];

struct CommandLine {
  enum class Action { PLAY, HELP, VERSION, MISUSE };
  Action action = Action::PLAY;
  bool window = false;
  bool sound = true;
  std::string problem;  // for MISUSE: what was wrong, for the first line
  // --sound given: a player who asked for sound is told why there was none.
  bool soundAsked = false;
};

// sshSession: SSH_CONNECTION is set, so the speakers the notes would play on
// are the far machine's; the game is silent there unless --sound is given.
CommandLine parseCommandLine(int argc, const char* const* argv, bool sshSession);

// The answer of a command line that does not play: the usage, the version
// or the misuse, each on its stream. Returns the exit status; nothing for a
// line that plays.
std::optional<int> answerWithoutPlaying(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace app
