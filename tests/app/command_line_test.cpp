/*
 * Checks how arguments become a command line and what is written when the game is not to be
 * played. The tables go through parse, which adds the program's name, and compare the fields of
 * the result. The later tests send that result on to answerWithoutPlaying with scratch files in
 * place of the standard streams, then compare the exit status and both texts.
 */
#include "app/command_line.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Action = app::CommandLine::Action;

// The program's name goes in front because real arguments start at index 1. The array has no
// closing null pointer as main's has, so the parser must go by the count. The vector is taken by
// value, which leaves the caller's table as it was.
app::CommandLine parse(std::vector<const char*> args, bool ssh = false) {
  args.insert(args.begin(), "krawls");
  return app::parseCommandLine(static_cast<int>(args.size()), args.data(), ssh);
}

// Sound is on by default at the machine itself and off over ssh, where --sound turns it on again.
// Of --help and --version the first one given decides.
TEST(CommandLine, OptionsChooseTheActionTheHostAndTheSound) {
  struct Case {
    std::vector<const char*> args;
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
      // "--" ends the options; the game takes no arguments after it.
      {{"--"}, false, Action::PLAY, false, true},
      {{"--window", "--"}, false, Action::PLAY, true, true},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown + (c.ssh ? "(ssh)" : ""));
    const app::CommandLine line = parse(c.args, c.ssh);
    EXPECT_EQ(c.action, line.action);
    // For help and version the window and sound columns only fill the row and are not compared.
    if (c.action != Action::PLAY) continue;
    EXPECT_EQ(c.window, line.window);
    EXPECT_EQ(c.sound, line.sound);
  }
}

// A player who asked for sound is told why there was none; the default, on
// or off, asks for nothing.
TEST(CommandLine, OnlyTheSoundOptionAsksForSound) {
  struct Case {
    std::vector<const char*> args;
    bool ssh;
    bool asked;
  } const kCases[] = {
      {{}, false, false},
      {{"--sound"}, false, true},
      {{"--sound"}, true, true},
      {{"--window", "--sound"}, false, true},
      {{"--mute"}, false, false},
      {{"--window"}, false, false},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown + (c.ssh ? "(ssh)" : ""));
    EXPECT_EQ(c.asked, parse(c.args, c.ssh).soundAsked);
  }
}

// The first word that cannot be taken is named in the problem, with bytes outside plain ASCII text
// written as \x and two capital hex digits: the two bytes of an e with an acute accent come out as
// \xC3\xA9.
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
      // After "--" even an option's name is an argument.
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--", "--"}, "unexpected argument '--'"},
  };
  for (const Case& c : kCases) {
    const app::CommandLine line = parse(c.args);
    EXPECT_EQ(Action::MISUSE, line.action) << c.problem;
    EXPECT_EQ(c.problem, line.problem);
  }
}

// What answerWithoutPlaying writes, read back from two scratch files.
struct Answer {
  // Empty when there is nothing to answer and the game is to be played.
  std::optional<int> status;
  std::string out, err;
};

// The rewind is needed because the file stands at its end after writing, and C asks for a
// repositioning between writing and reading one stream. The character is held as an int so that a
// byte of 255 is not taken for EOF.
std::string readAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Files from tmpfile vanish when closed, so both are read before that.
Answer answer(std::vector<const char*> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Answer a;
  a.status = app::answerWithoutPlaying(parse(std::move(args)), out, err);
  a.out = readAll(out);
  a.err = readAll(err);
  std::fclose(out);
  std::fclose(err);
  return a;
}

// Standard output stays empty on misuse, so a pipe reading it gets no error text.
TEST(CommandLine, MisuseIsOneLineAndWhereToLookNotTheWholeUsage) {
  const Answer a = answer({"--loud"});
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err, "krawls: unknown option '--loud'\nTry 'krawls --help' for more information.\n");
}

TEST(CommandLine, HelpNamesItsShortFormAndTheManualPage) {
  const Answer a = answer({"-h"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, app::USAGE_TEXT);
  EXPECT_EQ(a.err, "");
  EXPECT_NE(a.out.find("-h, --help"), std::string::npos);
  EXPECT_NE(a.out.find("krawls(6)"), std::string::npos);
}

// The missing status, not a status of 0, tells the caller to go on and play.
TEST(CommandLine, PlayingIsNoAnswer) { EXPECT_EQ(answer({"--mute"}).status, std::nullopt); }

TEST(CommandLine, AnAnswerThatCannotBeWrittenSaysWhyOnStandardError) {
  for (const char* option : {"--version", "--help"}) {
    SCOPED_TRACE(option);
    // Linux lets /dev/full be opened but fails writes to it with "no space left". A short text
    // waits in stdio's buffer, so the failure shows only once it is flushed; the expected status 1
    // holds answerWithoutPlaying to finding that out before it returns.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(app::answerWithoutPlaying(parse({option}), full, err), 1);
    EXPECT_EQ(readAll(err), "krawls: cannot write to standard output: No space left on device\n");
    std::fclose(full);
    std::fclose(err);
  }
}

}  // namespace
