// Whole runs of the game as players make them, read off the terminal.
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

// The clock starts at 09:41:26.60 when the game starts. The set-up reads
// it rounded to the nearest second, so it reads 09:41:27 (seed 2741) as
// long as it comes within 0.89 s; the banner shows within a few
// milliseconds and every later key is typed at once, so the set-up comes
// after some tens of milliseconds even on a loaded machine.
SessionOptions clockBefore0941_27() {
  SessionOptions options;
  options.fakeTime = "@2026-12-20 09:41:26.60";
  return options;
}

TEST(BoardSetUp, KrawlsOreCompassAndScoresAt0941_27) {
  PtySession s(PtySession::krawls(), clockBefore0941_27());
  ASSERT_TRUE(passTitle(s));
  s.send(keysToFirstMove({"ANN"}));
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "ANN"); }, DEFAULT_WAIT, "the first symbol prompt"));

  std::string problem;
  auto board = Board::read(s, 0, &problem);
  ASSERT_TRUE(board) << problem << "\n" << s.dump();
  const Square expected[] = {{11, 6}, {10, 19}, {8, 19}, {9, 10}};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(expected[k], board->krawl(k)) << char('A' + k) << " stands at row " << board->krawl(k).row
                                           << ", column " << board->krawl(k).column << "\n"
                                           << s.dump();
  EXPECT_EQ(146, board->oreLeft());  // and Board::read saw every ore cell yellow, every krawl blue

  static const char* const kCompass[] = {"   N   ", "NW │ NE", "  \\│/  ", "W──┼──E", "  /│\\  ", "SW │ SE", "   S   "};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(kCompass[i], s.textAt(5 + i, 27, 7)) << "row " << 5 + i;
    for (int column = 27; column <= 33; ++column)
      if (s.codeAt(5 + i, column) != ' ') {
        EXPECT_EQ(14, s.textColourAt(5 + i, column)) << 5 + i << "," << column;
      }
  }
  EXPECT_EQ("SCORE     PLAYER'S NAME", trimmedRow(s, 14).substr(4));
  EXPECT_EQ(" 0 ", s.textAt(15, 5, 3));
  EXPECT_EQ("ANN", trimmedRow(s, 15).substr(14));
  EXPECT_EQ("", trimmedRow(s, 16));
  EXPECT_EQ(7, s.textColourAt(14, 5));
  EXPECT_EQ(7, s.textColourAt(15, 15));
}

TEST(Registration, FourPlayersThenTheFirstMove) {
  PtySession s(PtySession::krawls(), clockBefore0941_27());
  ASSERT_TRUE(passTitle(s));
  s.send(keysFor("N"));
  ASSERT_TRUE(s.waitForText(1, "HOW MANY PLAYERS? (1 TO 4)"));
  s.send("4");
  ASSERT_TRUE(s.waitForText(2, " 4 PLAYERS, RIGHT? (Y OR N)"));
  s.send(keysFor("Y"));
  ASSERT_TRUE(s.waitForText(3, "NOW, ENTER THE NAMES OF THE PLAYERS."));

  const std::vector<std::string> names = {"ANN", "BOB", "CY", "DOT"};
  for (int p = 1; p <= 4; ++p) {
    const int request = 4 * p;  // each player takes four rows
    ASSERT_TRUE(s.waitForText(request, "TYPE THE NAME FOR PLAYER  " + std::to_string(p) + " "));
    ASSERT_TRUE(s.waitForText(request + 1, " AND PRESS ENTER KEY."));
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().row == request + 2 && s.cursor().column == 1; },
                            DEFAULT_WAIT, "the cursor at the name's row"));
    s.send(keysFor(names[p - 1]) + "\r");
    if (p < 4) {
      ASSERT_TRUE(s.waitForText(request + 3, "WELCOME " + names[p - 1] + "!"));
    }
  }
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "ANN"); }, DEFAULT_WAIT, "ANN's symbol prompt"));
  EXPECT_TRUE(s.cursor().visible);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_EQ(0, scoreShown(s, p));
    EXPECT_EQ(names[p - 1], trimmedRow(s, 14 + p).substr(14));
  }

  auto board = Board::read(s);
  ASSERT_TRUE(board) << s.dump();
  const std::vector<Move> moves = board->movesThatCollect();
  ASSERT_FALSE(moves.empty());
  const Move move = moves.front();
  const std::string symbol(1, char('A' + move.krawl));
  s.send(keysFor(symbol));
  ASSERT_TRUE(s.waitForText(21, 17, symbol));
  s.send("\r");
  ASSERT_TRUE(s.waitForText(22, "TYPE A DIRECTION AND PRESS ENTER "));
  ASSERT_TRUE(s.waitUntil([&] { return s.cursor().row == 22 && s.cursor().column == 34; }, DEFAULT_WAIT,
                          "the cursor after the direction prompt"));
  s.send(keysFor(DIRECTIONS[move.direction].word) + "\r");

  Board after = *board;
  const int collected = after.apply(move);
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "BOB"); }, DEFAULT_WAIT, "BOB's symbol prompt"));
  EXPECT_EQ(after, Board::read(s)) << "moved " << symbol << " " << DIRECTIONS[move.direction].word << "\n"
                                   << s.dump();
  EXPECT_EQ(collected, scoreShown(s, 1));
  for (int p = 2; p <= 4; ++p) EXPECT_EQ(0, scoreShown(s, p));
}

TEST(WholeGame, TwoPlayersToTheEndThenAnotherGameThenNo) {
  PtySession s(PtySession::krawls(), clockBefore0941_27());
  ASSERT_TRUE(passTitle(s));
  const std::vector<std::string> players = {"ANN", "BOB"};
  s.send(keysToFirstMove(players));
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "ANN"); }, DEFAULT_WAIT, "the first symbol prompt"));
  const int oreAtStart = Board::read(s) ? Board::read(s)->oreLeft() : -1;

  const std::vector<int> collected = playToTheEnd(s, players);
  if (HasFailure()) return;
  EXPECT_EQ("GAME IS OVER", s.textAt(22, 5, 12));
  EXPECT_EQ("PLAY AGAIN? (Y OR N)", trimmedRow(s, 23));
  EXPECT_EQ(collected[0], scoreShown(s, 1, 1));
  EXPECT_EQ(collected[1], scoreShown(s, 2, 1));
  EXPECT_EQ(oreAtStart - Board::read(s, 1)->oreLeft(), collected[0] + collected[1]);

  s.send(keysFor("Y"));
  ASSERT_TRUE(s.waitForText(5, 12, "WELCOME TO KRAWLS"));
  ASSERT_TRUE(s.waitForText(7, "   DO YOU WANT INSTRUCTIONS? (Y OR N)"));

  // A shorter game with one player, only to reach the question again.
  s.send(keysToFirstMove({"CY"}));
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "CY"); }, DEFAULT_WAIT, "CY's symbol prompt"));
  EXPECT_EQ("", trimmedRow(s, 16)) << "only the new game's player is listed";
  playToTheEnd(s, {"CY"});
  if (HasFailure()) return;

  s.send(keysFor("N"));
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
}

// Where SDL2 is not installed (the game built to look for a library no
// machine has), a game with the sound asked for plays to its end as it does
// silent, with nothing on the screen about the sound, and says why there
// was none in one line once the terminal is back.
TEST(WholeGame, WithoutSdlTheSoundFallsSilentAndSaysWhyOnceTheTerminalIsBack) {
  PtySession s({KRAWLS_WITHOUT_SDL_BINARY, "--sound"}, clockBefore0941_27());
  ASSERT_TRUE(passTitle(s));
  s.send(keysToFirstMove({"ANN"}));
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "ANN"); }, DEFAULT_WAIT, "the first symbol prompt"));
  playToTheEnd(s, {"ANN"});
  if (HasFailure()) return;

  s.send(keysFor("N"));
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
  const std::string& output = s.output();
  const auto back = output.rfind("\x1b[?1049l");
  ASSERT_NE(std::string::npos, back);
  EXPECT_EQ(std::string::npos, output.substr(0, back).find("SDL")) << "said on the game's screen";
  const std::string after = output.substr(back + 8);
  EXPECT_TRUE(after.starts_with("krawls: no sound: it needs the SDL2 library (libSDL2-absent.so.0: ")) << after;
  EXPECT_TRUE(after.ends_with("); install the package libsdl2-2.0-0\r\n")) << after;
  EXPECT_EQ(1, std::count(after.begin(), after.end(), '\n')) << after;
}

}  // namespace
}  // namespace e2e
