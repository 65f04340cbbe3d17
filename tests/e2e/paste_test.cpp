// Thousands of characters pasted into a line: the line editor places keys
// typed ahead in runs of up to 16, each placed whole or refused whole (with
// one beep) when the line would grow past its limit; the bell rings at most
// once per 100 ms however many runs are refused; the board never moves.
#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

using std::chrono::steady_clock;

constexpr std::size_t RUN = 16;

// Letters and digits in no repeating order, as typed: small letters, which
// the game shows as capitals.
std::string pasteText(std::size_t length) {
  static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  unsigned state = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    text += ALPHABET[(state >> 16) % 36];
  }
  return text;
}

std::string shown(std::string typed) {
  for (char& c : typed)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return typed;
}

// A paste as a terminal delivers one: in pieces, read as they come.
void paste(PtySession& s, const std::string& text, std::size_t piece = 100) {
  for (std::size_t at = 0; at < text.size(); at += piece) {
    s.send(std::string_view(text).substr(at, piece));
    s.pump();
  }
}

// `kept` is `paste`'s first run followed by whole runs of it, in order:
// pieces of at most 16 characters, each as it stood in the paste.
bool keptInWholeRuns(const std::string& kept, const std::string& paste) {
  if (kept.compare(0, RUN, paste, 0, RUN) != 0) return false;
  // Positions in the paste that the kept text so far may have reached.
  std::set<std::pair<std::size_t, std::size_t>> reached{{RUN, RUN}};  // (in kept, in paste)
  std::set<std::pair<std::size_t, std::size_t>> tried;
  while (!reached.empty()) {
    auto [k, p] = *reached.begin();
    reached.erase(reached.begin());
    if (k == kept.size()) return true;
    if (!tried.insert({k, p}).second) continue;
    for (std::size_t length = 1; length <= RUN && k + length <= kept.size(); ++length)
      for (std::size_t q = paste.find(kept.substr(k, length), p); q != std::string::npos;
           q = paste.find(kept.substr(k, length), q + 1))
        reached.insert({k + length, q + length});
  }
  return false;
}

// The bells since `from`: at least one (the refusals beep), and no more
// than one per 100 ms from `start` to now.
testing::AssertionResult bellsPaced(const PtySession& s, std::size_t from, steady_clock::time_point start) {
  const std::size_t rung = s.bells().size() - from;
  const auto elapsed = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  if (rung == 0) return testing::AssertionFailure() << "no bell for the refused runs";
  if (static_cast<long>(rung) > 1 + elapsed.count() / 100)
    return testing::AssertionFailure() << rung << " bells in " << elapsed.count() << " ms";
  return testing::AssertionSuccess();
}

TEST(Paste, IntoANameKeepsTheFirstRun) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(passTitle(s));
  // Two players, so that the first welcome stays while the second name is
  // asked for.
  s.send(keysFor("N") + "2" + keysFor("Y"));
  ASSERT_TRUE(s.waitUntil([&] { return s.cursor() == CursorState{6, 1, true, CURSOR_UNDERLINE}; }, DEFAULT_WAIT,
                          "the name's line"));
  const std::string text = pasteText(4000);
  const std::size_t bells = s.bells().size();
  const auto start = steady_clock::now();
  paste(s, text + "\r");
  const std::string name = shown(text.substr(0, RUN));
  ASSERT_TRUE(s.waitForText(7, "WELCOME " + name + "!"));
  EXPECT_EQ(name, trimmedRow(s, 6));
  EXPECT_EQ("TYPE THE NAME FOR PLAYER  2", trimmedRow(s, 8)) << "the dialogue goes on in place";
  EXPECT_TRUE(bellsPaced(s, bells, start));
  s.send(keysFor("BOB") + "\r");

  // The name as the score table shows it, under a board in place.
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, name); }, DEFAULT_WAIT, "the symbol prompt"));
  EXPECT_EQ(name, trimmedRow(s, 15).substr(14));
  std::string problem;
  EXPECT_TRUE(Board::read(s, 0, &problem)) << problem << "\n" << s.dump();
}

// Typed ahead with a move, the whole paste waits in the key queue while the
// krawl runs: the runs fall at every 16th key, so the first and the last
// (five keys) fit the symbol's 23 and every run between is refused.
TEST(Paste, TypedAheadIntoTheSymbolKeepsWholeRuns) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  const ScreenShot prompt = s.snapshot();
  const auto board = Board::read(s);
  ASSERT_TRUE(board) << s.dump();
  const Move move = longestRun(*board);
  ASSERT_GE(board->runLength(move), 3);

  const std::string text = pasteText(250 * RUN + 5);
  const std::size_t bells = s.bells().size();
  const auto start = steady_clock::now();
  // Ins after the paste turns the cursor into a block once the line editor
  // has placed every run before it.
  paste(s, keysForMove(move) + text + "\x1b[2~");
  const std::string kept = shown(text.substr(0, RUN) + text.substr(text.size() - 5));
  ASSERT_TRUE(s.waitUntil([&] { return s.cursor().shape == CURSOR_BLOCK; }, DEFAULT_WAIT, "the pasted line"));
  EXPECT_EQ(kept + "  ", s.textAt(21, 17, 23));
  EXPECT_EQ((CursorState{21, 17 + 21, true, CURSOR_BLOCK}), s.cursor());
  EXPECT_TRUE(bellsPaced(s, bells, start));
  Board after = *board;
  after.apply(move);
  EXPECT_EQ(after, Board::read(s)) << s.dump();

  // Refused as a symbol: asked again in place, the board where it was.
  ScreenShot expected = s.snapshot();
  for (int row = 20; row <= expected.rows; ++row)
    for (int column = 1; column <= expected.columns; ++column) expected.at(row, column) = prompt.at(row, column);
  expected.cursor = prompt.cursor;
  s.send("\r");
  ASSERT_TRUE(s.waitUntil([&] { return sameScreen(expected, s.snapshot()); }, DEFAULT_WAIT, "the symbol asked again"));
}

// Pasted while the line waits, the keys come as the terminal delivers
// them; wherever the pieces fall, what is kept is whole runs.
TEST(Paste, IntoTheSymbolWhileItWaitsKeepsWholeRuns) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  const ScreenShot prompt = s.snapshot();
  const std::string text = pasteText(4000);
  const std::size_t bells = s.bells().size();
  const auto start = steady_clock::now();
  paste(s, text + "\x1b[2~");
  ASSERT_TRUE(s.waitUntil([&] { return s.cursor().shape == CURSOR_BLOCK; }, DEFAULT_WAIT, "the pasted line"));
  std::string kept = s.textAt(21, 17, 23);
  kept.erase(kept.find_last_not_of(' ') + 1);
  EXPECT_TRUE(keptInWholeRuns(kept, shown(text))) << "kept \"" << kept << "\"";
  ScreenShot expected = prompt;
  expected.cursor = CursorState{21, 17 + static_cast<int>(kept.size()), true, CURSOR_BLOCK};
  EXPECT_TRUE(sameScreen(expected, s.snapshot(), [](int row, int column) { return row == 21 && column >= 17; }));
  EXPECT_TRUE(bellsPaced(s, bells, start));

  s.send("\r");
  ASSERT_TRUE(s.waitUntil([&] { return sameScreen(prompt, s.snapshot()); }, DEFAULT_WAIT, "the symbol asked again"));
}

// The read calls a process has made so far, or -1 where the kernel does not
// count them.
long readCalls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// A key typed while a krawl runs waits in the queue for the next prompt;
// meanwhile the game waits on its notes as before, asleep. Counted in read
// calls rather than time: a wait that keeps returning because a key is
// there makes millions, one that sleeps a handful per note.
TEST(TypedAhead, AKeyTypedDuringARunLeavesTheGameAsleep) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  const auto board = Board::read(s);
  ASSERT_TRUE(board) << s.dump();
  const Move move = longestRun(*board);
  const int length = board->runLength(move);
  ASSERT_GE(length, 3);
  s.send(keysForMove(move));
  ASSERT_TRUE(s.waitUntil([&] { return squaresRun(s, *board, move) >= 2; }, DEFAULT_WAIT, "the run under way"));
  const long before = readCalls(s.pid());
  if (before < 0) GTEST_SKIP() << "no read counts in /proc";
  s.send(keysFor("X"));
  ASSERT_TRUE(s.waitForText(21, 17, "X"));
  const long calls = readCalls(s.pid()) - before;
  EXPECT_LT(calls, 100L * length) << "read calls during the rest of a run of " << length << " squares";
}

}  // namespace
}  // namespace e2e
