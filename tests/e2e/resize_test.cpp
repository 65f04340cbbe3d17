// A terminal window dragged about while the game runs: many sizes within a
// moment, below the game's smallest (40 x 24) and far above it, and back.
// Afterwards the screen must be exactly what it would have been without
// them: the board where the game has it, the line as typed, the cursor.
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

// Sizes as fast as the test can set them; the last one is where it began.
constexpr std::pair<int, int> kSizes[] = {{80, 24}, {39, 25}, {40, 23}, {1, 1},   {200, 60}, {20, 5},
                                          {41, 26}, {40, 24}, {120, 30}, {10, 40}, {100, 25}, {40, 25}};

// `text` stands somewhere in `row`.
bool shows(const PtySession& s, int row, const std::string& text) {
  return s.rowText(row).find(text) != std::string::npos;
}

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

  // A key typed while the terminal is larger is kept; one typed while the
  // too-small notice hides the line goes nowhere, with the bell.
  dragAbout(s, [&](int i) {
    if (i == 4) {
      // At 200 x 60 the 40 columns are drawn two wide, 60 columns in and
      // 17 rows down: the cursor after the A stands at row 38, column 95,
      // and after the B two columns on.
      auto cursorAt = [&](int column) {
        const CursorState at = s.cursor();
        return at.visible && at.row == 38 && at.column == column;
      };
      ASSERT_TRUE(s.waitUntil([&] { return cursorAt(95); }, DEFAULT_WAIT, "the screen at 200 x 60"));
      s.send(keysFor("B"));
      ASSERT_TRUE(s.waitUntil([&] { return cursorAt(97); }, DEFAULT_WAIT, "the B at 200 x 60"));
    }
    if (i == 17) {
      ASSERT_TRUE(s.waitUntil([&] { return shows(s, 3, "40 x 24"); }, DEFAULT_WAIT, "the notice at 20 x 5"));
      const std::size_t bells = s.bells().size();
      s.send(keysFor("C"));
      ASSERT_TRUE(s.waitUntil([&] { return s.bells().size() > bells; }, DEFAULT_WAIT, "the bell for the lost key"));
    }
  });

  const char32_t typed[] = {U'A', U'B'};
  for (int k = 0; k < 2; ++k) expected.at(21, 17 + k) = ShownCell{typed[k], 7, 0};
  expected.cursor.column = 19;
  EXPECT_TRUE(s.waitUntil([&] { return sameScreen(expected, s.snapshot()); }, DEFAULT_WAIT, "the screen redrawn"));
  EXPECT_TRUE(sameScreen(expected, s.snapshot()));
}

// Keys cannot answer a screen the player cannot see, but one who cannot
// enlarge the terminal still has a way out.
TEST(Resizes, CtrlCWhileTheTerminalIsTooSmallEndsTheProgram) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(s.waitForText(22, "       PRESS ANY KEY TO CONTINUE"));
  s.resize(30, 20);
  ASSERT_TRUE(s.waitUntil([&] { return shows(s, 10, "needs 40 x 24, is 30 x 20") && shows(s, 12, "Ctrl+C quits"); },
                          DEFAULT_WAIT, "the notice at 30 x 20"));
  const std::size_t bells = s.bells().size();
  s.send(" y2");
  ASSERT_TRUE(s.waitUntil([&] { return s.bells().size() > bells; }, DEFAULT_WAIT, "a bell for the lost keys"));
  s.send("\x03");
  const auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_FALSE(s.alternateScreen());
}

// The README quotes the notice as terminals of a few sizes show it: each
// quoted notice that names the terminal's size is what the game draws at
// that size.
TEST(Resizes, TheReadmesTooSmallNoticesAreWhatThoseSizesShow) {
  std::ifstream in(KRAWLS_README);
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty()) << KRAWLS_README;
  // A quote may be wrapped across lines.
  readme = std::regex_replace(readme, std::regex("\\s+"), " ");
  const std::regex notice("\"([^\"]* is ([0-9]+) x ([0-9]+))\"");
  int quoted = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), notice); it != std::sregex_iterator(); ++it) {
    const std::string text = (*it)[1];
    SessionOptions options;
    options.columns = std::stoi((*it)[2]);
    options.rows = std::stoi((*it)[3]);
    PtySession s(PtySession::krawls(), options);
    EXPECT_TRUE(s.waitUntil(
        [&] {
          for (int row = 1; row <= s.rows(); ++row)
            if (shows(s, row, text)) return true;
          return false;
        },
        DEFAULT_WAIT, text));
    ++quoted;
  }
  EXPECT_GE(quoted, 2) << "the README quotes the notice at fewer sizes";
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
