// What the screen output sends and how long it takes: the bytes of one
// square of a krawl's run and of a full frame, and the time to diff and
// encode a frame, on terminals of several sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "terminal/screen_output.h"

namespace {

using console::Cell;
using terminal::ScreenOutput;

// The board as the game draws it: the ore field, the compass rose, the
// score table of four players and a krawl on the field.
struct Board {
  ScreenOutput screen;
  int row = 7, column = 6;
  int score = 0;
  int direction = 1;
  std::int64_t now = 0;

  Board(int columns, int rows) : screen(columns, rows, {}) {
    screen.setColumns(40);
    for (int r = 3; r <= 12; ++r) {
      for (int c = 5; c <= 19; ++c) screen.putCell(r, c, Cell{254, 14});
    }
    const char* compass[] = {"   N   ", "NW \xb3 NE", "  \\\xb3/  ", "W\xc4\xc4\xc5\xc4\xc4" "E",
                             "  /\xb3\\  ", "SW \xb3 SE", "   S   "};
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) screen.putCell(5 + r, 27 + c, Cell{static_cast<std::uint8_t>(compass[r][c]), 14});
    }
    const char* names[] = {"ANNA", "BERT", "CLEO", "DAN"};
    for (int p = 0; p < 4; ++p) {
      screen.putCell(15 + p, 6, Cell{'0', 7});
      for (int i = 0; names[p][i] != 0; ++i) screen.putCell(15 + p, 15 + i, Cell{static_cast<std::uint8_t>(names[p][i]), 7});
    }
    screen.putCell(row, column, Cell{'A', 1});
    screen.placeCursor(row + 1, 1, {});
    screen.render(now);
  }

  // One square: the square left, the new score, the letter on the new
  // square, the cursor after it. The krawl runs to and fro along its row.
  void step() {
    if (column + direction < 5 || column + direction > 19) direction = -direction;
    screen.putCell(row, column, Cell{0, 7});
    column += direction;
    score = score % 146 + 1;
    const std::string digits = " " + std::to_string(score) + " ";
    for (std::size_t i = 0; i < digits.size(); ++i) {
      screen.putCell(16, 5 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(digits[i]), 7});
    }
    screen.putCell(row, column, Cell{'A', 1});
    screen.placeCursor(row + 1, 1, {});
  }
};

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({40, 25})->Args({80, 25})->Args({100, 30})->Args({200, 60});
}

void BM_KrawlStep(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t bytes = 0, most = 0;
  for (auto _ : state) {
    board.step();
    const std::string out = board.screen.render(board.now += 307);
    bytes += out.size();
    most = std::max(most, out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_step"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
  state.counters["most_bytes"] = benchmark::Counter(static_cast<double>(most));
}
BENCHMARK(BM_KrawlStep)->Apply(sizes);

void BM_FullFrame(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    board.screen.invalidate();
    const std::string out = board.screen.render(board.now += 307);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes));
}
BENCHMARK(BM_FullFrame)->Apply(sizes);

// The diff over a whole frame that finds nothing to send.
void BM_UnchangedFrame(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    board.screen.placeCursor(board.row + 1, 1, {});
    const std::string out = board.screen.render(board.now += 307);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_UnchangedFrame)->Apply(sizes);

}  // namespace
