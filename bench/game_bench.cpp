// The game's own work between two waits, on a display that only records:
// a square of a krawl's run (the cells it reads and writes), the end test's
// 36 reads, drawing a whole board, and a line that scrolls the screen.
#include <benchmark/benchmark.h>

#include "console/random_source.h"
#include "console/text_screen.h"
#include "game/board_setup.h"
#include "game/end_of_game.h"
#include "game/field.h"
#include "support/fake_host.h"

namespace {

struct Board {
  fakes::FakeHost host{40};
  console::TextScreen screen{host};
  console::Keyboard keyboard{host, host};
  game::GameState state;

  Board() {
    screen.setTextMode40();
    game::drawField(screen);
    game::drawCompass(screen);
    for (int n = 1; n <= 4; ++n) state.krawl(n) = {'A' + n - 1, 3 + 3 * n - 3, 5 + 4 * n - 4};
  }
};

// One square as a move does it: read the next cell, vacate, score, letter.
void KrawlSquare(benchmark::State& run) {
  Board board;
  console::TextScreen& screen = board.screen;
  int column = 5;
  int score = 0;
  for (auto _ : run) {
    const int next = column == 19 ? 5 : column + 1;
    benchmark::DoNotOptimize(screen.cellCodeAt(7, next));
    screen.moveCursor(7, column);
    screen.printLine(console::charText(0));
    screen.moveCursor(15, 5);
    screen.printNumberLine(++score % 147);
    screen.moveCursor(7, next);
    screen.setColours(1);
    screen.printLine("A");
    screen.setColours(7);
    column = next;
  }
}
BENCHMARK(KrawlSquare);

void EndTest(benchmark::State& run) {
  Board board;
  for (auto _ : run) {
    benchmark::DoNotOptimize(game::testEndOfGame(board.screen, board.keyboard, board.state));
  }
}
BENCHMARK(EndTest);

void WholeBoard(benchmark::State& run) {
  Board board;
  board.state.playerCount = 4;
  for (int p = 1; p <= 4; ++p) board.state.player(p).name = "PLAYER";
  for (auto _ : run) {
    game::drawField(board.screen);
    game::drawCompass(board.screen);
    console::RandomSource random;
    random.seed(2741);
    game::placeKrawls(board.screen, random, board.state);
    game::drawScoreTable(board.screen, board.state);
  }
}
BENCHMARK(WholeBoard);

void ScrollingLine(benchmark::State& run) {
  Board board;
  board.screen.moveCursor(24, 1);
  for (auto _ : run) board.screen.printLine("PLEASE TYPE 1,2,3, OR 4");
}
BENCHMARK(ScrollingLine);

}  // namespace
