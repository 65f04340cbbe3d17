/*
 * Turns the program's arguments into one CommandLine, reading them from left to right. The first
 * argument that is unknown or contradicts an earlier one ends the reading with a message, even
 * after --help. The default for sound is settled last, once every argument has been accepted.
 */
#include "platform/command_line.h"

#include <cstdio>
#include <string_view>

namespace platform {

namespace {

// An argument quoted for a message: bytes that a terminal would act on are
// written as \xNN, so a stray argument cannot send escape sequences.
std::string quoted(std::string_view arg) {
  std::string text = "'";
  for (const unsigned char c : arg) {
    // The backslash is escaped as well, so a typed \x1B comes out as \x5Cx1B and cannot be
    // mistaken for a real Esc byte.
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + "'";
}

}  // namespace

const char VERSION_TEXT[] = "krawls 1.0";

const char USAGE_TEXT[] =
    "usage: krawls [--mute | --sound] [--window]\n"
    "       krawls --help | --version\n"
    "\n"
    "A board game for one to four players at one keyboard.\n"
    "\n"
    "  --mute     play without sound (the game keeps its pace)\n"
    "  --sound    play with sound, also in an ssh session\n"
    "  --window   play in a window of its own instead of the terminal\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

CommandLine parseCommandLine(int argc, const char* const* argv, bool sshSession) {
  CommandLine line;
  bool soundChosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::HELP;
    } else if (arg == "--version") {
      // Help wins over version in either order.
      if (line.action != CommandLine::Action::HELP) line.action = CommandLine::Action::VERSION;
    } else if (arg == "--mute" || arg == "--sound") {
      const bool sound = arg == "--sound";
      // Repeating the same choice is harmless; only the opposite one is refused.
      if (soundChosen && line.sound != sound) {
        return CommandLine{CommandLine::Action::MISUSE, false, false, "--mute and --sound cannot both be given"};
      }
      soundChosen = true;
      line.sound = sound;
    } else if (arg == "--window") {
      line.window = true;
    } else {
      // A lone "-" or an empty argument is reported as unexpected, not as an option.
      const bool option = arg.starts_with("-") && arg.size() > 1;
      return CommandLine{CommandLine::Action::MISUSE, false, false,
                         (option ? "unknown option " : "unexpected argument ") + quoted(arg)};
    }
  }
  if (!soundChosen) line.sound = !sshSession;
  return line;
}

}  // namespace platform
