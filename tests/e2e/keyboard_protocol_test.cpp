// The game in a terminal that speaks the progressive keyboard protocol (the
// peer answers its query and keeps a stack of flags for each screen, as
// such a terminal does): the flags are pushed on the alternate screen only
// and popped on every way out, so both stacks are as found afterwards; the
// keys come exact. A terminal that does not answer gets the query and
// nothing else.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

constexpr int PUSHED_FLAGS = 1 | 8 | 16;

SessionOptions speaksTheProtocol() {
  SessionOptions options;
  options.keyboardProtocol = true;
  return options;
}

testing::AssertionResult stacksAsFound(const PtySession& s) {
  const KeyboardProtocolPeer& peer = s.keyboardProtocol();
  if (!peer.stack(false).empty() || !peer.stack(true).empty())
    return testing::AssertionFailure() << "flags left: " << peer.stack(false).size() << " on the main screen, "
                                       << peer.stack(true).size() << " on the alternate screen";
  if (peer.pushes() != peer.pops())
    return testing::AssertionFailure() << peer.pushes() << " pushes and " << peer.pops() << " pops";
  return testing::AssertionSuccess();
}

testing::AssertionResult pushedOnTheAlternateScreen(const PtySession& s) {
  const KeyboardProtocolPeer& peer = s.keyboardProtocol();
  if (peer.stack(true) != std::vector<int>{PUSHED_FLAGS} || !peer.stack(false).empty())
    return testing::AssertionFailure() << "the game's flags are not the one entry of the alternate screen";
  return testing::AssertionSuccess();
}

enum class WayOut { Signal, Break, FatalError, Crash };

struct WayOutCase {
  const char* name;
  WayOut way;
  int signal;          // the ending signal, or the crash's
  const char* typed;   // Signal: nothing; Break: the break key's bytes; others: the fault
  int exitStatus;
};

const WayOutCase kWayOutCases[] = {
    {"Term", WayOut::Signal, SIGTERM, nullptr, 0},
    {"Hup", WayOut::Signal, SIGHUP, nullptr, 0},
    {"Int", WayOut::Signal, SIGINT, nullptr, 0},
    {"Quit", WayOut::Signal, SIGQUIT, nullptr, 0},
    {"BreakWithCtrlC", WayOut::Break, 0, "\x03", 0},
    {"BreakWithCtrlPause", WayOut::Break, 0, "\x1b[57362;5u", 0},
    {"FatalError", WayOut::FatalError, 0, "subscript:line=ZAP", 1},
    {"Segv", WayOut::Crash, SIGSEGV, "segv:line=ZAP", 0},
    {"Abort", WayOut::Crash, SIGABRT, "abort:line=ZAP", 0},
};

void PrintTo(const WayOutCase& c, std::ostream* out) { *out << c.name; }

class ProtocolWayOut : public testing::TestWithParam<WayOutCase> {};

TEST_P(ProtocolWayOut, LeavesBothStacksAsFound) {
  const WayOutCase& c = GetParam();
  SessionOptions options = speaksTheProtocol();
  std::vector<std::string> argv = PtySession::krawls();
  const bool faulty = c.way == WayOut::FatalError || c.way == WayOut::Crash;
  if (faulty) {
    options.environment = {std::string("KRAWLS_FAULT=") + c.typed};
    argv = {KRAWLS_FAULTY_BINARY, "--mute"};
  }
  PtySession s(argv, options);
  ASSERT_TRUE(reach(s, Moment::LineInput, faulty ? "ZAP" : "AB"));
  EXPECT_TRUE(pushedOnTheAlternateScreen(s));
  EXPECT_EQ(1, s.keyboardProtocol().queries());

  std::optional<int> status;
  switch (c.way) {
    case WayOut::Signal:
      s.signal(c.signal);
      status = s.waitForExit();
      break;
    case WayOut::Break:
      s.send(c.typed);
      ASSERT_TRUE(s.waitForText(21, 17, "AB*Break*"));
      ASSERT_TRUE(s.waitForText(22, "Hit any key to return to system"));
      status = pressKeysUntilTheEnd(s);
      break;
    case WayOut::FatalError:
      s.send("\r");
      ASSERT_TRUE(s.waitUntil([&] { return s.output().find("Hit any key") != std::string::npos; }));
      status = pressKeysUntilTheEnd(s);
      break;
    case WayOut::Crash:
      s.send("\r");
      status = s.waitForExit();
      break;
  }
  ASSERT_TRUE(status) << s.dump();
  if (c.signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << s.describeStatus();
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << s.describeStatus();
  }
  EXPECT_TRUE(terminalRestored(s));
  EXPECT_TRUE(stacksAsFound(s));
}

INSTANTIATE_TEST_SUITE_P(Every, ProtocolWayOut, testing::ValuesIn(kWayOutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardProtocol, TheEndOfTheGamePopsTheFlags) {
  PtySession s(PtySession::krawls(), speaksTheProtocol());
  ASSERT_TRUE(reachSymbolPrompt(s));
  EXPECT_TRUE(pushedOnTheAlternateScreen(s));
  playToTheEnd(s, {"ANN"});
  if (HasFailure()) return;
  s.send(keysFor("N"));
  const auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
  EXPECT_TRUE(stacksAsFound(s));
}

TEST(KeyboardProtocol, AStopPopsTheFlagsAndAContinuePushesThemAgain) {
  SessionOptions options = speaksTheProtocol();
  options.jobControl = true;
  PtySession s(PtySession::krawls(), options);
  ASSERT_TRUE(reach(s, Moment::LineInput));
  ASSERT_TRUE(pushedOnTheAlternateScreen(s));
  const ScreenShot before = s.snapshot();

  s.signal(SIGTSTP);
  EXPECT_EQ(SIGTSTP, s.waitForStop()) << s.dump();
  EXPECT_TRUE(s.waitUntil([&] { return bool(stacksAsFound(s)) && !s.keyboardProtocol().onAlternateScreen(); },
                          DEFAULT_WAIT, "the flags popped and the main screen back"));
  s.continueInForeground();
  ASSERT_TRUE(s.waitUntil([&] { return sameScreen(before, s.snapshot()); }, DEFAULT_WAIT, "the game redrawn"));
  EXPECT_TRUE(pushedOnTheAlternateScreen(s));
  // Typed after the continue, the keys come as reports again.
  s.send(keysFor("B"));
  ASSERT_TRUE(s.waitForText(21, 17, "AB"));

  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit()) << s.dump();
  EXPECT_TRUE(stacksAsFound(s));
}

// Continues that do not follow the game's own stop: after a stop it cannot
// catch (kill -STOP, then the shell's fg, the shell's modes back meanwhile)
// or a bare kill -CONT the game still holds the terminal, so it sets raw
// mode and redraws but pushes nothing. Each step: S kill -STOP and fg,
// C kill -CONT, T the game's own stop (SIGTSTP) and fg.
struct ContinueCase {
  const char* name;
  const char* steps;
};

const ContinueCase kContinueCases[] = {
    {"StopAndFg", "S"},
    {"BareContinue", "C"},
    {"FiveBareContinues", "CCCCC"},
    {"MixedWithTheGamesOwnStops", "TSCTCCS"},
};

void PrintTo(const ContinueCase& c, std::ostream* out) { *out << c.name; }

class ProtocolContinue : public testing::TestWithParam<ContinueCase> {};

TEST_P(ProtocolContinue, KeepsOneEntryAndLeavesBothStacksAsFound) {
  SessionOptions options = speaksTheProtocol();
  options.jobControl = true;
  PtySession s(PtySession::krawls(), options);
  ASSERT_TRUE(reach(s, Moment::LineInput, "AB"));
  const ScreenShot before = s.snapshot();
  const termios raw = s.currentTermios();

  for (const char* step = GetParam().steps; *step != '\0'; ++step) {
    SCOPED_TRACE(std::string("step ") + std::to_string(step - GetParam().steps + 1) + " (" + *step + ")");
    const std::size_t mark = s.output().size();
    if (*step == 'C') {
      s.signal(SIGCONT);
    } else {
      const int stop = *step == 'S' ? SIGSTOP : SIGTSTP;
      s.signal(stop);
      ASSERT_EQ(stop, s.waitForStop()) << s.dump();
      s.continueInForeground();
    }
    // Drawn anew: the continue has been dealt with, whatever it wrote
    // before the frame has come.
    ASSERT_TRUE(s.waitUntil([&] { return s.output().size() > mark && bool(sameScreen(before, s.snapshot())); },
                            DEFAULT_WAIT, "the game redrawn"));
    EXPECT_TRUE(pushedOnTheAlternateScreen(s));
    EXPECT_TRUE(sameLineDiscipline(raw, s.currentTermios()));
  }
  // The keys still come as reports.
  s.send(keysFor("C"));
  ASSERT_TRUE(s.waitForText(21, 17, "ABC"));

  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit()) << s.dump();
  EXPECT_TRUE(terminalRestored(s));
  EXPECT_TRUE(stacksAsFound(s));
}

INSTANTIATE_TEST_SUITE_P(Every, ProtocolContinue, testing::ValuesIn(kContinueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardProtocol, ATerminalThatDoesNotAnswerGetsTheQueryAndNothingElse) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reach(s, Moment::LineInput));
  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit()) << s.dump();
  EXPECT_EQ(1, s.keyboardProtocol().queries());
  EXPECT_EQ(0, s.keyboardProtocol().pushes());
  EXPECT_EQ(0, s.keyboardProtocol().pops());
}

// Caps Lock on before the game starts: the game's capitals are its own, so
// an unshifted letter is a capital and the move is made (where the case of
// every letter is swapped, the same key would give a small letter).
TEST(KeyboardProtocol, WithCapsLockOnBeforeTheStartLettersAreStillCapitals) {
  PtySession s(PtySession::krawls(), speaksTheProtocol());
  s.keyboardProtocol().setLocks(true, false);
  ASSERT_TRUE(reachSymbolPrompt(s));
  std::string problem;
  const auto board = Board::read(s, 0, &problem);
  ASSERT_TRUE(board) << problem;
  const Move move = longestRun(*board);
  s.send(keysForMove(move));
  ASSERT_TRUE(s.waitUntil([&] { return squaresRun(s, *board, move) >= 1; }, DEFAULT_WAIT, "the krawl moving"));
}

TEST(KeyboardProtocol, EscThenALetterAtOnceEmptiesTheLineThenTypesTheLetter) {
  PtySession s(PtySession::krawls(), speaksTheProtocol());
  ASSERT_TRUE(reach(s, Moment::LineInput, "AB"));
  // The Esc key's report and the c key's in one write, as a quick player
  // types them (without the protocol this would be Alt+C).
  s.send("\x1b[27u" "c");
  ASSERT_TRUE(s.waitUntil([&] { return s.textAt(21, 17, 3) == "C  "; }, DEFAULT_WAIT, "the line emptied, then C"));
}

// Over a slow link a report may come in pieces far apart; under the
// protocol a lone Esc byte is only the first of them, never the Esc key.
TEST(KeyboardProtocol, AReportCutApartBySlowLinkIsStillOneKey) {
  PtySession s(PtySession::krawls(), speaksTheProtocol());
  ASSERT_TRUE(reach(s, Moment::LineInput, "AB"));
  // Longer apart than a lone Esc is waited for (a slower machine only
  // makes the gap longer).
  const auto slowLink = std::chrono::milliseconds(200);
  s.sendAsIs("\x1b");
  std::this_thread::sleep_for(slowLink);
  s.sendAsIs("[99u");
  s.sendAsIs("\x1b[98");
  std::this_thread::sleep_for(slowLink);
  s.sendAsIs(";2;66u");
  ASSERT_TRUE(s.waitUntil([&] { return s.textAt(21, 17, 5) == "ABCb "; }, DEFAULT_WAIT, "C, then a small b"))
      << s.textAt(21, 1);
}

}  // namespace
}  // namespace e2e
