// Every way the program ends must leave the terminal as it was found:
// a signal while it waits for a move, and a break typed at the prompt.
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

// At the symbol prompt the game has the most of the terminal changed: raw
// keys, the alternate screen, colours, and the line input's own cursor.
testing::AssertionResult reachSymbolPrompt(PtySession& s) {
  if (auto title = passTitle(s); !title) return title;
  s.send(keysToFirstMove({"ANN"}));
  if (auto prompt = s.waitUntil([&] { return symbolPromptShown(s, "ANN"); }, DEFAULT_WAIT, "the symbol prompt"); !prompt)
    return prompt;
  if (sameLineDiscipline(s.originalTermios(), s.currentTermios()))
    return testing::AssertionFailure() << "the game runs with the terminal's modes unchanged";
  if (!s.alternateScreen()) return testing::AssertionFailure() << "the game draws on the main screen";
  if (s.cursor().shape == CURSOR_BLOCK) return testing::AssertionFailure() << "the line input shows a block cursor";
  return testing::AssertionSuccess();
}

TEST(ProgramEnd, SignalRestoresTheTerminalAndEndsByThatSignal) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    PtySession s(PtySession::krawls());
    ASSERT_TRUE(reachSymbolPrompt(s));
    s.signal(signalNumber);
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << s.dump();
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signalNumber) << s.describeStatus();
    EXPECT_TRUE(terminalRestored(s));
  }
}

TEST(ProgramEnd, BreakAtTheSymbolPrompt) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  s.send(keysFor("A"));
  ASSERT_TRUE(s.waitForText(21, 17, "A"));
  s.send("\x03");
  ASSERT_TRUE(s.waitForText(21, "AND PRESS ENTER A*Break*"));
  ASSERT_TRUE(s.waitForText(22, "Hit any key to return to system"));
  // Keys typed during the short pause before the last wait are thrown
  // away, so keep pressing one until the game takes it.
  std::optional<int> status;
  for (int tries = 0; tries < 60 && !status; ++tries) {
    s.send(" ");
    status = s.waitForExit(milliseconds{250});
  }
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
}

}  // namespace
}  // namespace e2e
