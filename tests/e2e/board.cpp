/*
 * Reads the game's board off the terminal, foretells what moves do to it, and drives the game with
 * keys. Board::read turns the screen into a Board, planShortGame searches for a game of few
 * squares on copies of it, and playToTheEnd types that plan while applying the same moves to its
 * own Board. After each turn it waits until the screen shows the foretold board and scores. The
 * reach functions instead bring a session to a given point and report the first wait that fails.
 */
#include "board.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <tuple>

namespace e2e {

namespace {

constexpr int BLUE = 1;
constexpr int YELLOW = 14;

std::string squareName(int row, int column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

// Ore squares next to the krawls: the fewer, the nearer the end.
int oreBesideKrawls(const Board& board) {
  // An ore square that touches two krawls is counted once for each of them; oreAt answers false
  // beyond the field, so krawls at the edge need no check.
  int n = 0;
  for (int k = 0; k < 4; ++k)
    for (const Direction& d : DIRECTIONS)
      n += board.oreAt(board.krawl(k).row + d.rowStep, board.krawl(k).column + d.columnStep);
  return n;
}

}  // namespace

std::optional<Board> Board::read(const PtySession& screen, int rowShift, std::string* problem) {
  auto reject = [&](const std::string& text) {
    if (problem) *problem = text;
    return std::optional<Board>{};
  };
  Board board;
  std::array<int, 4> seen{};
  for (int row = FIELD_TOP; row <= FIELD_BOTTOM; ++row) {
    for (int column = FIELD_LEFT; column <= FIELD_RIGHT; ++column) {
      // Board squares keep the rows they have during play. With rowShift 1, field row 3 is read
      // from screen row 2, so a board read after the scroll compares equal to one foretold before
      // it.
      const int shown = row - rowShift;
      const int code = screen.codeAt(shown, column);
      const int colour = screen.textColourAt(shown, column);
      if (code == ORE) {
        if (colour != YELLOW)
          return reject("ore in colour " + std::to_string(colour) + " at " + squareName(shown, column));
        board.ore_[row - FIELD_TOP][column - FIELD_LEFT] = true;
      } else if (code >= 'A' && code <= 'D') {
        if (colour != BLUE)
          return reject("krawl in colour " + std::to_string(colour) + " at " + squareName(shown, column));
        board.krawls_[code - 'A'] = {row, column};
        // Counted, not flagged: a doubled letter overwrites the first position, and the count of 2
        // lets the check below refuse the board.
        ++seen[code - 'A'];
      } else if (code != ' ') {
        return reject("code " + std::to_string(code) + " at " + squareName(shown, column));
      }
    }
  }
  for (int k = 0; k < 4; ++k)
    if (seen[k] != 1)
      return reject(std::string(1, char('A' + k)) + " stands " + std::to_string(seen[k]) + " times on the field");
  return board;
}

bool Board::oreAt(int row, int column) const {
  // Squares off the field hold no ore, which lets callers step from an edge square without a check
  // and ends a run at the border.
  if (row < FIELD_TOP || row > FIELD_BOTTOM || column < FIELD_LEFT || column > FIELD_RIGHT) return false;
  return ore_[row - FIELD_TOP][column - FIELD_LEFT];
}

int Board::oreLeft() const {
  int n = 0;
  for (const auto& row : ore_) n += static_cast<int>(std::count(row.begin(), row.end(), true));
  return n;
}

int Board::runLength(Move move) const {
  Board copy = *this;
  return copy.apply(move);
}

int Board::apply(Move move) {
  const Direction& d = DIRECTIONS[static_cast<std::size_t>(move.direction)];
  Square& at = krawls_[static_cast<std::size_t>(move.krawl)];
  int collected = 0;
  // Each square is cleared as the krawl enters it, and the run ends at the first square without
  // ore: with ore at columns 6 and 7 and a blank at 8, a krawl at 5 moving E stops at 7 and 2 is
  // returned. With no ore next to it in that direction, the board stays unchanged and the result
  // is 0.
  while (oreAt(at.row + d.rowStep, at.column + d.columnStep)) {
    at.row += d.rowStep;
    at.column += d.columnStep;
    ore_[at.row - FIELD_TOP][at.column - FIELD_LEFT] = false;
    ++collected;
  }
  return collected;
}

std::vector<Move> Board::movesThatCollect() const {
  std::vector<Move> moves;
  for (int k = 0; k < 4; ++k)
    for (int d = 0; d < 8; ++d)
      if (oreAt(krawls_[k].row + DIRECTIONS[d].rowStep, krawls_[k].column + DIRECTIONS[d].columnStep))
        moves.push_back({k, d});
  return moves;
}

std::string Board::describe() const {
  std::string s;
  for (int row = FIELD_TOP; row <= FIELD_BOTTOM; ++row) {
    for (int column = FIELD_LEFT; column <= FIELD_RIGHT; ++column) {
      char c = oreAt(row, column) ? '#' : '.';
      for (int k = 0; k < 4; ++k)
        if (krawls_[k] == Square{row, column}) c = char('A' + k);
      s += c;
    }
    s += '\n';
  }
  return s;
}

// Keeps a set of partly played games and extends each by one move per round. A game with no
// collecting move left is finished and drops out, and since a move clears at least one square, the
// rounds come to an end. Cutting the set to WIDTH means the result is a short game, not surely the
// shortest.
std::vector<Move> planShortGame(const Board& start) {
  struct Line {
    Board board;
    int collected;
    std::vector<Move> moves;
  };
  constexpr std::size_t WIDTH = 24;
  std::vector<Line> lines{{start, 0, {}}};
  std::optional<Line> best;
  while (!lines.empty()) {
    std::vector<Line> next;
    for (const Line& line : lines) {
      std::vector<Move> moves = line.board.movesThatCollect();
      if (moves.empty()) {
        if (!best || line.collected < best->collected) best = line;
        continue;
      }
      for (Move m : moves) {
        Line grown = line;
        grown.collected += grown.board.apply(m);
        grown.moves.push_back(m);
        next.push_back(std::move(grown));
      }
    }
    // Squares collected count double against ore still beside the krawls: 3 collected with 5
    // beside ranks 11, ahead of 5 collected with 2 beside at 12. The stable sort keeps equal ranks
    // in move order, so the same board gives the same plan.
    auto rank = [](const Line& l) { return 2 * l.collected + oreBesideKrawls(l.board); };
    std::stable_sort(next.begin(), next.end(), [&](const Line& a, const Line& b) { return rank(a) < rank(b); });
    if (next.size() > WIDTH) next.resize(WIDTH);
    lines = std::move(next);
  }
  return best ? best->moves : std::vector<Move>{};
}

std::string keysFor(std::string_view capitals) {
  std::string keys;
  for (unsigned char c : capitals) keys += static_cast<char>(std::isupper(c) ? std::tolower(c) : c);
  return keys;
}

testing::AssertionResult passTitle(PtySession& session) {
  if (auto shown = session.waitForText(22, support::TITLE_KEY_PROMPT); !shown) return shown;
  session.send("x");
  return session.waitForText(7, support::INSTRUCTIONS_QUESTION);
}

// For one player ANN this gives n1yann and Enter.
std::string keysToFirstMove(const std::vector<std::string>& names) {
  std::string keys = keysFor("N") + std::to_string(names.size()) + keysFor("Y");
  for (const auto& name : names) keys += keysFor(name) + "\r";
  return keys;
}

testing::AssertionResult reachSymbolPrompt(PtySession& session, const std::vector<std::string>& names) {
  if (auto title = passTitle(session); !title) return title;
  session.send(keysToFirstMove(names));
  return session.waitUntil([&] { return symbolPromptShown(session, names.front()); }, DEFAULT_WAIT,
                           "the first symbol prompt");
}

testing::AssertionResult reach(PtySession& session, Moment moment, std::string_view typed) {
  PtySession& s = session;
  auto changed = [&](bool cursorShown) -> testing::AssertionResult {
    if (sameLineDiscipline(s.originalTermios(), s.currentTermios()))
      return testing::AssertionFailure() << "the game runs with the terminal's modes unchanged";
    if (!s.alternateScreen()) return testing::AssertionFailure() << "the game draws on the main screen";
    if (s.cursor().visible != cursorShown)
      return testing::AssertionFailure() << "the cursor is " << (cursorShown ? "hidden" : "shown") << "\n" << s.dump();
    return testing::AssertionSuccess();
  };
  switch (moment) {
    case Moment::Title: {
      if (auto shown = s.waitForText(22, support::TITLE_KEY_PROMPT); !shown) return shown;
      return changed(false);
    }
    case Moment::LineInput: {
      if (auto prompt = reachSymbolPrompt(s); !prompt) return prompt;
      s.send(keysFor(typed));
      if (auto shown = s.waitForText(21, 17, typed); !shown) return shown;
      if (s.cursor().shape != CURSOR_UNDERLINE)
        return testing::AssertionFailure() << "the line editor's cursor is shape " << s.cursor().shape;
      return changed(true);
    }
    case Moment::KrawlRun: {
      if (auto prompt = reachSymbolPrompt(s); !prompt) return prompt;
      std::string problem;
      const auto board = Board::read(s, 0, &problem);
      if (!board) return testing::AssertionFailure() << problem << "\n" << s.dump();
      const Move move = longestRun(*board);
      // Two squares must be done with at least one more to come, so that the game is still inside
      // the run when the checks follow.
      if (board->runLength(move) < 3) return testing::AssertionFailure() << "no run of three squares:\n" << s.dump();
      s.send(keysForMove(move));
      // The first note does not wait, so the first square is drawn together
      // with the second, and the game then waits a note's length.
      if (auto ran = s.waitUntil([&] { return squaresRun(s, *board, move) >= 2; }, DEFAULT_WAIT,
                                 "the run's second square");
          !ran)
        return ran;
      return changed(false);
    }
  }
  return testing::AssertionFailure() << "no such moment";
}

std::string keysForMove(Move move) {
  return keysFor(std::string(1, char('A' + move.krawl))) + "\r" + keysFor(DIRECTIONS[move.direction].word) + "\r";
}

Move longestRun(const Board& board) {
  Move best;
  // Starting at -1 lets a run of 0 win, so a board without collecting moves still yields krawl A
  // and direction N; the strict comparison keeps the first of equal runs.
  int longest = -1;
  for (int k = 0; k < 4; ++k)
    for (int d = 0; d < 8; ++d)
      if (int length = board.runLength({k, d}); length > longest) longest = length, best = {k, d};
  return best;
}

Square afterSquares(const Board& board, Move move, int squares) {
  const Direction& d = DIRECTIONS[static_cast<std::size_t>(move.direction)];
  const Square start = board.krawl(move.krawl);
  return {start.row + squares * d.rowStep, start.column + squares * d.columnStep};
}

int squaresRun(const PtySession& screen, const Board& board, Move move) {
  const int length = board.runLength(move);
  // Here board is the position before the move. The search goes from the end of the run back to
  // the start square, so the furthest place that shows the letter counts.
  for (int squares = length; squares >= 0; --squares) {
    const Square at = afterSquares(board, move, squares);
    if (screen.codeAt(at.row, at.column) == 'A' + move.krawl) return squares;
  }
  return -1;
}

std::string trimmedRow(const PtySession& screen, int row) {
  std::string text = screen.rowText(row);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

support::Question questionShown(const PtySession& screen) {
  return support::questionOn([&](int row) { return screen.rowText(row); }, screen.cursor().row);
}

bool symbolPromptShown(const PtySession& screen, std::string_view name) {
  return questionShown(screen) == support::Question::SYMBOL &&
         trimmedRow(screen, 20) == std::string(name) + std::string(support::SYMBOL_ASKED) &&
         trimmedRow(screen, 22).empty() && screen.cursor().column == 17;
}

bool replayQuestionShown(const PtySession& screen) {
  return questionShown(screen) == support::Question::PLAY_AGAIN &&
         screen.textAt(22, 1, 17) == std::string(support::GAME_OVER) + " ";
}

int scoreShown(const PtySession& screen, int player, int rowShift) {
  // The score's number text: a space, the digits, a space, from column 5.
  std::string text = screen.textAt(14 + player - rowShift, 5, 10);
  if (text.size() < 3 || text[0] != ' ' || !std::isdigit(static_cast<unsigned char>(text[1]))) return -1;
  // The conversion starts after the leading space and stops at the space behind the digits, so a
  // 12 between two spaces gives 12.
  return std::atoi(text.c_str() + 1);
}

std::optional<int> pressKeysUntilTheEnd(PtySession& session) {
  std::optional<int> status;
  // Sixty tries of 250 ms bound the wait at about 15 seconds.
  for (int tries = 0; tries < 60 && !status; ++tries) {
    session.send(" ");
    status = session.waitForExit(milliseconds{250});
  }
  return status;
}

namespace {

std::string describeScores(const std::vector<int>& scores) {
  std::string s;
  for (std::size_t p = 0; p < scores.size(); ++p) s += " player " + std::to_string(p + 1) + ": " + std::to_string(scores[p]);
  return s;
}

}  // namespace

std::vector<int> playToTheEnd(PtySession& session, const std::vector<std::string>& names) {
  PtySession& s = session;
  std::vector<int> collected(names.size(), 0);
  std::string problem;
  auto start = Board::read(s, 0, &problem);
  EXPECT_TRUE(start) << problem << "\n" << s.dump();
  // The function returns a value, so ASSERT_TRUE cannot be used here; the failure is recorded
  // above and the return is made by hand.
  if (!start) return collected;
  Board expected = *start;
  const std::vector<Move> plan = planShortGame(expected);
  EXPECT_FALSE(plan.empty());
  for (std::size_t turn = 0; turn < plan.size(); ++turn) {
    const Move move = plan[turn];
    const std::size_t player = turn % names.size();
    s.send(keysFor(std::string(1, char('A' + move.krawl))) + "\r" + keysFor(DIRECTIONS[move.direction].word) + "\r");
    // The move is applied before the wait, so expected and collected already hold what the screen
    // has yet to show.
    collected[player] += expected.apply(move);

    const bool over = turn + 1 == plan.size();
    const int shift = over ? 1 : 0;  // the replay question scrolls the screen by a row
    const std::string& next = names[(turn + 1) % names.size()];
    auto shown = s.waitUntil(
        [&] {
          if (over ? !replayQuestionShown(s) : !symbolPromptShown(s, next)) return false;
          // A half-drawn board can make read return nothing, which differs from expected, so the
          // wait simply goes on.
          if (Board::read(s, shift) != expected) return false;
          for (std::size_t p = 0; p < names.size(); ++p)
            if (scoreShown(s, static_cast<int>(p) + 1, shift) != collected[p]) return false;
          return true;
        },
        DEFAULT_WAIT,
        "the board and scores after turn " + std::to_string(turn + 1) + " (" + names[player] + " moved " +
            char('A' + move.krawl) + " " + DIRECTIONS[move.direction].word + ")" +
            (over ? " and the end of the game" : "") + ":\n" + expected.describe() + describeScores(collected));
    EXPECT_TRUE(shown);
    // Once the screen and the foretold board differ, further planned keys would be typed into an
    // unknown position.
    if (!shown) break;
  }
  EXPECT_TRUE(expected.over());
  return collected;
}

}  // namespace e2e
