/*
 * Checks how platform::parseCommandLine turns arguments and the ssh flag into an action, a window
 * choice and a sound choice, or into a misuse with its message. Both tests walk a table and go
 * through parse(), which supplies the program name that real arguments start with.
 */
#include "platform/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Action = platform::CommandLine::Action;

// Takes the arguments by value, so putting the name in front leaves the caller's table row alone.
// The array has no closing null pointer; the count passed along marks its end.
platform::CommandLine parse(std::vector<const char*> args, bool ssh = false) {
  args.insert(args.begin(), "krawls");
  return platform::parseCommandLine(static_cast<int>(args.size()), args.data(), ssh);
}

TEST(CommandLine, OptionsChooseTheActionTheHostAndTheSound) {
  struct Case {
    std::vector<const char*> args;
    // Decides sound when no option does: on locally, off over ssh. An explicit --sound wins over
    // it.
    bool ssh;
    Action action;
    bool window;
    bool sound;
  } const kCases[] = {
      {{}, false, Action::PLAY, false, true},
      {{}, true, Action::PLAY, false, false},  // the far machine's speakers
      {{"--sound"}, true, Action::PLAY, false, true},
      {{"--mute"}, false, Action::PLAY, false, false},
      {{"--mute", "--mute"}, false, Action::PLAY, false, false},
      {{"--window", "--sound"}, false, Action::PLAY, true, true},
      {{"--window"}, true, Action::PLAY, true, false},
      {{"--help"}, false, Action::HELP, false, true},
      {{"-h", "--version"}, false, Action::HELP, false, true},
      {{"--version", "--help"}, false, Action::HELP, false, true},
      {{"--version"}, false, Action::VERSION, false, true},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown + (c.ssh ? "(ssh)" : ""));
    const platform::CommandLine line = parse(c.args, c.ssh);
    EXPECT_EQ(c.action, line.action);
    // Window and sound are compared for PLAY alone, so their values in the help and version rows
    // carry no expectation.
    if (c.action != Action::PLAY) continue;
    EXPECT_EQ(c.window, line.window);
    EXPECT_EQ(c.sound, line.sound);
  }
}

// Unprintable and non-ASCII bytes must come out one by one as \x and two capital hex digits: C3 A9
// is one character but gives two escapes.
TEST(CommandLine, AnythingElseIsMisuseNamedSafely) {
  struct Case {
    std::vector<const char*> args;
    const char* problem;
  } const kCases[] = {
      {{"--loud"}, "unknown option '--loud'"},
      {{"-x", "--help"}, "unknown option '-x'"},  // misuse wins over help
      {{"2"}, "unexpected argument '2'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--mute", "--sound"}, "--mute and --sound cannot both be given"},
      // An argument is the caller's text: what a terminal would act on is
      // shown, not sent.
      {{"--\x1b]0;x\x07"}, "unknown option '--\\x1B]0;x\\x07'"},
      {{"\xc3\xa9"}, "unexpected argument '\\xC3\\xA9'"},
  };
  for (const Case& c : kCases) {
    const platform::CommandLine line = parse(c.args);
    EXPECT_EQ(Action::MISUSE, line.action) << c.problem;
    EXPECT_EQ(c.problem, line.problem);
  }
}

}  // namespace
