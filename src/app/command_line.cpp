/*
 * Turns the program's arguments into a CommandLine and settles the runs that end without a game.
 * parseCommandLine reads from left to right and prints nothing; at a misuse it stops and returns
 * the message text. answerWithoutPlaying then writes the help, the version or that message and
 * gives the exit status, or no value when a game is to be played.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace app {

namespace {

// An argument quoted for a message: bytes that a terminal would act on are
// written as \xNN, so a stray argument cannot send escape sequences.
std::string quoted(std::string_view arg) {
  std::string text = "'";
  for (const unsigned char c : arg) {
    // The backslash is escaped too, as \x5C, so a typed \x1B cannot pass for an escaped Esc byte.
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      // Room for the backslash, the x, two digits and the ending null; c is unsigned, so two
      // digits are enough.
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

const char VERSION_TEXT[] = "krawls " KRAWLS_VERSION;

const char USAGE_TEXT[] =
    "usage: krawls [--mute | --sound] [--window]\n"
    "       krawls --help | --version\n"
    "\n"
    "A board game for one to four players at one keyboard.\n"
    "\n"
    "  --mute        play without sound (the game keeps its pace)\n"
    "  --sound       play with sound, also in an ssh session\n"
    "  --window      play in a window of its own instead of the terminal\n"
    "  -h, --help    print this text and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "The manual page, krawls(6), tells the rules, every key and the exit statuses.\n";

CommandLine parseCommandLine(int argc, const char* const* argv, bool sshSession) {
  CommandLine line;
  bool soundChosen = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded) {
      return CommandLine{CommandLine::Action::MISUSE, false, false, "unexpected argument " + quoted(arg)};
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::HELP;
    } else if (arg == "--version") {
      // Help wins over the version in either order. Reading goes on, so "--help --foo" is still a
      // misuse.
      if (line.action != CommandLine::Action::HELP) line.action = CommandLine::Action::VERSION;
    } else if (arg == "--mute" || arg == "--sound") {
      const bool sound = arg == "--sound";
      // Repeating the same choice is accepted; only a contradiction is refused.
      if (soundChosen && line.sound != sound) {
        return CommandLine{CommandLine::Action::MISUSE, false, false, "--mute and --sound cannot both be given"};
      }
      soundChosen = true;
      line.sound = sound;
      line.soundAsked = sound;
    } else if (arg == "--window") {
      line.window = true;
    } else {
      // A lone "-" is reported as an argument, not as an option.
      const bool option = arg.starts_with("-") && arg.size() > 1;
      return CommandLine{CommandLine::Action::MISUSE, false, false,
                         (option ? "unknown option " : "unexpected argument ") + quoted(arg)};
    }
  }
  // The default leaves soundAsked alone, so it stays distinct from an explicit --sound.
  if (!soundChosen) line.sound = !sshSession;
  return line;
}

namespace {

// A text written out whole, or the reason it could not be (a full disk, a
// closed pipe) on `err`: a success nobody saw is no success.
int writeAnswer(const char* text, std::FILE* out, std::FILE* err) {
  errno = 0;
  // The flush matters: buffered text may meet a full disk only here. errno was cleared first so
  // that no stale reason is reported.
  if (std::fputs(text, out) >= 0 && std::fflush(out) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(err, "krawls: cannot write to standard output: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

std::optional<int> answerWithoutPlaying(const CommandLine& line, std::FILE* out, std::FILE* err) {
  switch (line.action) {
    case CommandLine::Action::HELP:
      return writeAnswer(USAGE_TEXT, out, err);
    case CommandLine::Action::VERSION:
      return writeAnswer((std::string(VERSION_TEXT) + "\n").c_str(), out, err);
    case CommandLine::Action::MISUSE:
      std::fprintf(err, "krawls: %s\nTry 'krawls --help' for more information.\n", line.problem.c_str());
      return 2;
    case CommandLine::Action::PLAY:
      break;
  }
  return std::nullopt;
}

}  // namespace app
