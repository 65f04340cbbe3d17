// A terminal window dragged about while the game runs: many sizes within a
// moment, below the game's smallest (40 x 24) and far above it, and back.
// Afterwards the screen must be exactly what it would have been without
// them: the board where the game has it, the line as typed, the cursor.
#include <utility>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

// Sizes as fast as the test can set them; the last one is where it began.
constexpr std::pair<int, int> kSizes[] = {{80, 24}, {39, 25}, {40, 23}, {1, 1},   {200, 60}, {20, 5},
                                          {41, 26}, {40, 24}, {120, 30}, {10, 40}, {100, 25}, {40, 25}};

// The sizes three times over, with `between(i)` after the i-th change.
template <typename Between>
void dragAbout(PtySession& s, Between between) {
  int i = 0;
  for (int round = 0; round < 3; ++round)
    for (auto [columns, rows] : kSizes) {
      s.resize(columns, rows);
      between(i++);
    }
}

void dragAbout(PtySession& s) {
  dragAbout(s, [](int) {});
}

// A resize whose signal comes while a frame is being written must not go
// unseen until the next key, leaving the frame of an earlier size.
TEST(Resizes, DuringLineInputTheLineGoesOnAsTyped) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  ScreenShot expected = s.snapshot();
  s.send(keysFor("A"));
  ASSERT_TRUE(s.waitForText(21, 17, "A"));

  // Keys typed while the terminal is too small, and while it is larger.
  dragAbout(s, [&](int i) {
    if (i == 4) s.send(keysFor("B"));
    if (i == 17) s.send(keysFor("C"));
  });

  const char32_t typed[] = {U'A', U'B', U'C'};
  for (int k = 0; k < 3; ++k) expected.at(21, 17 + k) = ShownCell{typed[k], 7, 0};
  expected.cursor.column = 20;
  EXPECT_TRUE(s.waitUntil([&] { return sameScreen(expected, s.snapshot()); }, DEFAULT_WAIT, "the screen redrawn"));
  EXPECT_TRUE(sameScreen(expected, s.snapshot()));
}

TEST(Resizes, DuringAKrawlsRunTheRunEndsAsWithoutThem) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  const ScreenShot before = s.snapshot();
  std::string problem;
  const auto board = Board::read(s, 0, &problem);
  ASSERT_TRUE(board) << problem << "\n" << s.dump();
  const Move move = longestRun(*board);
  const int length = board->runLength(move);
  ASSERT_GE(length, 4) << board->describe();
  Board after = *board;
  after.apply(move);

  s.send(keysForMove(move));
  auto reached = [&](int squares) {
    return s.waitUntil([&] { return squaresRun(s, *board, move) >= squares; }, DEFAULT_WAIT,
                       "square " + std::to_string(squares) + " of the run");
  };
  // Early in the run and again later, each time with squares to come.
  ASSERT_TRUE(reached(2));
  dragAbout(s);
  ASSERT_TRUE(reached(length - 1));
  dragAbout(s);

  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "ANN") && Board::read(s) == after; }, DEFAULT_WAIT,
                          "the run's end and the next prompt:\n" + after.describe()));
  EXPECT_EQ(length, scoreShown(s, 1));
  // Everything else as it stood before the move: the compass, the score
  // table's frame and names, the prompts, the cursor.
  auto fieldOrScore = [](int row, int column) {
    const bool field = row >= FIELD_TOP && row <= FIELD_BOTTOM && column >= FIELD_LEFT && column <= FIELD_RIGHT;
    return field || (row == 15 && column >= 5 && column <= 8);
  };
  EXPECT_TRUE(sameScreen(before, s.snapshot(), fieldOrScore));
}

}  // namespace
}  // namespace e2e
