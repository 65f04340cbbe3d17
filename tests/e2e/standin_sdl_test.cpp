// The game with --sound against a stand-in SDL2 (tests/sound_standin),
// found through LD_LIBRARY_PATH before the installed one: whatever its
// device does, a krawl's run keeps the rule's pace, SIGTERM ends the game
// at once with the terminal put back, a crash in the library takes the
// crash path, and sound asked for that cannot be had is explained once the
// terminal is back.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double TICK_MS = 2048.0 * 1000.0 / 1193180.0;
constexpr double SQUARE_MS = 179 * TICK_MS;

PtySession withStandIn(const char* behaviour) {
  SessionOptions options;
  options.environment = {std::string("LD_LIBRARY_PATH=") + STANDIN_SDL_DIR,
                         std::string("KRAWLS_STANDIN_SDL=") + behaviour};
  return PtySession({KRAWLS_BINARY, "--sound"}, options);
}

// Plays the longest run from the first symbol prompt to the next prompt:
// how long it took, from the move's last key, or nothing when it failed.
std::optional<double> timeTheLongestRun(PtySession& s, int& squares) {
  const auto board = Board::read(s);
  if (!board) {
    ADD_FAILURE() << s.dump();
    return std::nullopt;
  }
  const Move move = longestRun(*board);
  squares = board->runLength(move);
  const std::string keys = keysForMove(move);
  s.send(keys.substr(0, keys.size() - 1));
  s.pump();
  const auto start = Clock::now();
  s.send(keys.substr(keys.size() - 1));
  if (!s.waitUntil([&] { return squaresRun(s, *board, move) == squares && symbolPromptShown(s, "ANN"); },
                   DEFAULT_WAIT + milliseconds{400 * squares}, "the run's end and the next symbol prompt")) {
    return std::nullopt;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(StandInSdlGame, WhateverTheLibraryDoesTheRunKeepsItsPaceAndSigtermEndsTheGameAtOnce) {
  for (const char* behaviour : {"steady", "fast", "one-byte", "hang-constructor", "hang-init", "hang-open",
                                "hang-close", "hang-lock"}) {
    SCOPED_TRACE(behaviour);
    PtySession s = withStandIn(behaviour);
    ASSERT_TRUE(reachSymbolPrompt(s));
    int squares = 0;
    const auto took = timeTheLongestRun(s, squares);
    ASSERT_TRUE(took);
    // Never sooner than the rule: squares 2 onwards come one every 179
    // ticks (a device that set the pace would run them off faster).
    EXPECT_GE(*took, (squares - 1) * SQUARE_MS - 22 * TICK_MS - 5.0) << squares << " squares";
    s.signal(SIGTERM);
    const auto status = s.waitForExit(milliseconds{1500});
    ASSERT_TRUE(status) << "still running 1.5 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << s.describeStatus();
    EXPECT_TRUE(terminalRestored(s));
  }
}

TEST(StandInSdlGame, ACrashInTheLibraryPutsTheTerminalBackAndEndsByItsSignal) {
  for (const char* behaviour : {"crash-constructor", "crash-callback"}) {
    SCOPED_TRACE(behaviour);
    PtySession s = withStandIn(behaviour);
    ASSERT_TRUE(reachSymbolPrompt(s));
    const auto board = Board::read(s);
    ASSERT_TRUE(board) << s.dump();
    s.send(keysForMove(longestRun(*board)));
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << s.describeStatus();
    EXPECT_TRUE(terminalRestored(s));
  }
}

TEST(StandInSdlGame, SoundAskedForThatCannotBeHadSaysWhyOnceTheTerminalIsBack) {
  PtySession s = withStandIn("fail-open");
  ASSERT_TRUE(reachSymbolPrompt(s));
  int squares = 0;
  ASSERT_TRUE(timeTheLongestRun(s, squares));
  s.send("\x03");
  ASSERT_TRUE(s.waitForText(22, "Hit any key to return to system"));
  const auto status = pressKeysUntilTheEnd(s);
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  const auto left = s.output().rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_EQ("krawls: no sound: the stand-in audio driver could not open a device (no device here)\r\n",
            s.output().substr(left + 8));
}

}  // namespace
}  // namespace e2e
