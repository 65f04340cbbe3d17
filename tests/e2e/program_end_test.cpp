// Every way the program ends must leave the terminal as it was found (the
// line discipline, the main screen, a visible cursor of the terminal's own
// shape, no colour left set) and end with the status that way stands for:
// signals at each kind of wait, a break typed into a line, a stop and a
// continue, and a terminal that goes away. Quitting at the replay question
// is the end of the whole-game test (game_test.cpp); faults are in
// fault_test.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

struct SignalCase {
  const char* name;
  int signal;
  Moment moment;
};

// Each ending signal where the game has the line editor's cursor out, and
// each kind of wait with more than one signal.
const SignalCase kSignalCases[] = {
    {"TermAtTitle", SIGTERM, Moment::Title},    {"TermInLine", SIGTERM, Moment::LineInput},
    {"TermInRun", SIGTERM, Moment::KrawlRun},   {"HupInLine", SIGHUP, Moment::LineInput},
    {"HupInRun", SIGHUP, Moment::KrawlRun},     {"IntAtTitle", SIGINT, Moment::Title},
    {"IntInLine", SIGINT, Moment::LineInput},   {"QuitInLine", SIGQUIT, Moment::LineInput},
    {"QuitInRun", SIGQUIT, Moment::KrawlRun},
};

// The case's name where a test's parameter is shown (ctest's list).
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class EndingSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, RestoresTheTerminalAndEndsByThatSignal) {
  const SignalCase& c = GetParam();
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reach(s, c.moment));
  s.signal(c.signal);
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
}

INSTANTIATE_TEST_SUITE_P(Kill, EndingSignal, testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C in a line: "*Break*" after the typed text, the last request on the
// row below, one key, status 0. The name's line has no board under it; the
// symbol's has.
TEST(ProgramEnd, BreakInALine) {
  struct Case {
    const char* line;
    int row;     // where the line is typed
    int column;  // its first character
  };
  static const Case kCases[] = {{"name", 6, 1}, {"symbol", 21, 17}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    PtySession s(PtySession::krawls());
    if (c.row == 21) {
      ASSERT_TRUE(reachSymbolPrompt(s));
    } else {
      ASSERT_TRUE(passTitle(s));
      s.send(keysFor("N") + "1" + keysFor("Y"));
      ASSERT_TRUE(s.waitUntil([&] { return s.cursor() == CursorState{6, 1, true, CURSOR_UNDERLINE}; },
                              DEFAULT_WAIT, "the name's line"));
    }
    s.send(keysFor("AB"));
    ASSERT_TRUE(s.waitForText(c.row, c.column, "AB"));
    s.send("\x03");
    ASSERT_TRUE(s.waitForText(c.row, c.column, "AB*Break*"));
    ASSERT_TRUE(s.waitForText(c.row + 1, "Hit any key to return to system"));
    const std::optional<int> status = pressKeysUntilTheEnd(s);
    ASSERT_TRUE(status) << s.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
    EXPECT_TRUE(terminalRestored(s));
  }
}

// The game can be stopped only under a job-control shell; the stand-in
// takes the terminal back as a shell would. While stopped the terminal is
// the shell's, exactly as found; fg brings the game back drawn as it was,
// still in its line. bg leaves the terminal to the shell: the game stops
// again at once, so that the shell's fg can bring it back.
TEST(ProgramEnd, StopThenContinueInFrontAndBehind) {
  SessionOptions options;
  options.jobControl = true;
  PtySession s(PtySession::krawls(), options);
  ASSERT_TRUE(reach(s, Moment::LineInput));
  const ScreenShot before = s.snapshot();
  const termios raw = s.currentTermios();
  // The stop is reported at once; what the game wrote before it may still
  // be on its way through the terminal.
  auto givenBack = [&] {
    if (s.waitUntil([&] { return bool(terminalRestored(s)); }, DEFAULT_WAIT, "the terminal given back"))
      return testing::AssertionSuccess();
    return terminalRestored(s) << "\n" << s.dump();
  };

  s.signal(SIGTSTP);
  EXPECT_EQ(SIGTSTP, s.waitForStop()) << s.dump();
  EXPECT_TRUE(givenBack());
  s.continueInForeground();
  ASSERT_TRUE(s.waitUntil([&] { return sameScreen(before, s.snapshot()); }, DEFAULT_WAIT, "the game redrawn"));
  EXPECT_TRUE(sameLineDiscipline(raw, s.currentTermios()));
  s.send(keysFor("B"));
  ASSERT_TRUE(s.waitForText(21, 17, "AB"));
  const ScreenShot typed = s.snapshot();

  s.signal(SIGTSTP);
  EXPECT_EQ(SIGTSTP, s.waitForStop()) << s.dump();
  s.continueInBackground();
  EXPECT_EQ(SIGTTIN, s.waitForStop()) << "continued behind the shell, the game must stop again\n" << s.dump();
  EXPECT_TRUE(givenBack());
  s.continueInForeground();
  ASSERT_TRUE(s.waitUntil([&] { return sameScreen(typed, s.snapshot()); }, DEFAULT_WAIT, "the game redrawn"));
  EXPECT_TRUE(sameLineDiscipline(raw, s.currentTermios()));

  s.signal(SIGTERM);
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
}

// Alone in its session (no shell) the game cannot stop: the kernel drops
// the stop. It gives the terminal back, takes it again and redraws, and
// goes on with the line.
TEST(ProgramEnd, StopWithNoShellToContinueGoesOn) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reach(s, Moment::LineInput));
  const ScreenShot before = s.snapshot();
  const std::size_t from = s.output().size();
  s.signal(SIGTSTP);
  ASSERT_TRUE(s.waitUntil(
      [&] {
        const std::size_t left = s.output().find("\x1b[?1049l", from);
        return left != std::string::npos && s.output().find("\x1b[?1049h", left) != std::string::npos &&
               sameScreen(before, s.snapshot());
      },
      DEFAULT_WAIT, "the terminal given back, taken again and redrawn"));
  s.send(keysFor("B"));
  ASSERT_TRUE(s.waitForText(21, 17, "AB"));
}

// The terminal closed under the game: a session leader gets SIGHUP and ends
// by it, unless it finds the terminal gone first (the kernel wakes the
// reader before it signals); a game started with SIGHUP ignored (nohup)
// finds the terminal gone and ends with status 129, at a key wait as
// during a run, never spinning.
TEST(ProgramEnd, TerminalClosedUnderTheGameEndsIt) {
  struct Case {
    const char* name;
    Moment moment;
    bool hangupIgnored;
  };
  static const Case kCases[] = {{"line, hangup signal", Moment::LineInput, false},
                                {"line, hangup ignored", Moment::LineInput, true},
                                {"run, hangup ignored", Moment::KrawlRun, true},
                                {"title, hangup ignored", Moment::Title, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    if (c.hangupIgnored) options.ignoredSignals = {SIGHUP};
    PtySession s(PtySession::krawls(), options);
    ASSERT_TRUE(reach(s, c.moment));
    s.hangUp();
    // Generous: ending is quick, how quick is the benchmark's business.
    auto status = s.waitForExit(milliseconds{30000});
    ASSERT_TRUE(status) << "still running after the terminal closed";
    const bool gone = WIFEXITED(*status) && WEXITSTATUS(*status) == 129;
    const bool hungUp = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP;
    EXPECT_TRUE(gone || (hungUp && !c.hangupIgnored)) << s.describeStatus();
  }
}

}  // namespace
// A sound device that stops taking audio (SDL's disk writer into a FIFO
// held open and never read): the run goes on at its pace on the silent
// timer, and an ending signal ends the game at once with the terminal
// restored, however stuck the device's thread.
TEST(ProgramEnd, AStalledSoundDeviceNeitherStopsTheRunNorHoldsUpTheEnd) {
  std::string dir = testing::TempDir() + "krawls-stalled-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string fifo = dir + "/device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  fcntl(held, F_SETPIPE_SZ, 4096);  // the writes block within a tenth of a second
  {
    SessionOptions options;
    options.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + fifo};
    PtySession s({KRAWLS_BINARY, "--sound"}, options);
    ASSERT_TRUE(reachSymbolPrompt(s));
    std::string problem;
    const auto board = Board::read(s, 0, &problem);
    ASSERT_TRUE(board) << problem << "\n" << s.dump();
    const Move move = longestRun(*board);
    const int length = board->runLength(move);
    ASSERT_GE(length, 3) << s.dump();
    s.send(keysForMove(move));
    // A square a note (0.31 s) and some: far less than the wait's limit.
    EXPECT_TRUE(s.waitUntil([&] { return squaresRun(s, *board, move) >= length; }, DEFAULT_WAIT, "the whole run"));
    s.signal(SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    const auto status = s.waitForExit();
    ASSERT_TRUE(status) << "still running after SIGTERM\n" << s.dump();
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << s.describeStatus();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(terminalRestored(s));
  }
  close(held);
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

}  // namespace e2e
