// The window's frame cost: drawing the picture of a board, a whole frame on
// SDL's offscreen driver (drawn, handed to the renderer, shown), and what
// the window costs while it waits for a key: the frames it draws and the
// processor time it takes per second of waiting.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kit/picture_render.h"
#include "window/console_font.h"
#include "window/window.h"

namespace {

// A board as the game shows it: ore, four krawls, the compass and text.
kit::ScreenImage boardScreen() {
  kit::ScreenImage screen;
  screen.columns = kit::NARROW_COLUMNS;
  for (int row = 3; row <= 12; ++row) {
    for (int column = 5; column <= 19; ++column) screen.at(row, column) = console::Cell{254, 14};
  }
  screen.at(11, 6) = console::Cell{'A', 1};
  screen.at(10, 19) = console::Cell{'B', 1};
  screen.at(8, 19) = console::Cell{'C', 1};
  screen.at(9, 10) = console::Cell{'D', 1};
  for (int column = 27; column <= 33; ++column) screen.at(8, column) = console::Cell{196, 14};
  const char* prompt = "ANN, TYPE A KRAWL'S SYMBOL";
  for (int i = 0; prompt[i]; ++i) screen.at(20, 1 + i) = console::Cell{static_cast<std::uint8_t>(prompt[i]), 7};
  screen.cursorRow = 21;
  screen.cursorColumn = 1;
  screen.cursor = console::CursorLook{true, 7, 7};
  return screen;
}

const kit::GlyphSet& glyphs() {
  static const kit::GlyphSet set = window::loadConsoleGlyphs();
  return set;
}

// The pure renderer at scale 1 (what the window draws; the renderer then
// scales it) and at scale 3.
void BM_WindowRenderPicture(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const kit::ScreenImage screen = boardScreen();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kit::PICTURE_WIDTH * scale) *
                                    static_cast<std::size_t>(kit::PICTURE_HEIGHT * scale));
  bool phase = true;
  for (auto _ : state) {
    kit::renderPicture(screen, {phase, phase}, glyphs(), scale, pixels.data(), kit::PICTURE_WIDTH * scale);
    benchmark::DoNotOptimize(pixels.data());
    phase = !phase;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowRenderPicture)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// The display given in DISPLAY (an X server, Xvfb for one), where SDL
// sleeps in the window system's own wait; else SDL's offscreen driver,
// whose wait looks for events every millisecond. The label says which.
void chooseDriver(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    state.SetLabel("offscreen, software renderer");
  } else {
    state.SetLabel("X display");
  }
}

void fillBoard(window::Window& window) {
  window.setColumns(kit::NARROW_COLUMNS);
  const kit::ScreenImage screen = boardScreen();
  for (int row = 1; row <= kit::SCREEN_ROWS; ++row) {
    for (int column = 1; column <= kit::NARROW_COLUMNS; ++column) window.putCell(row, column, screen.at(row, column));
  }
}

// A whole frame after one cell changed (a krawl moved), at the size given:
// drawn, copied to the window at its scale and shown, on SDL's software
// renderer without a display (a desktop's renderer scales on the graphics
// card).
void BM_WindowFrame(benchmark::State& state) {
  chooseDriver(state);
  window::Window window;
  window.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  fillBoard(window);
  window.pause(0);
  bool toggle = false;
  for (auto _ : state) {
    window.putCell(11, 7, console::Cell{static_cast<std::uint8_t>(toggle ? 'A' : 0), 1});
    toggle = !toggle;
    window.pause(0);
  }
  state.counters["scale"] = window.layout().scale;
}
BENCHMARK(BM_WindowFrame)->Args({704, 448})->Args({1920, 1200})->Unit(benchmark::kMicrosecond);

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Waiting for a key for two seconds, with the line input's cursor showing
// (range 1) or hidden (range 0): frames drawn a second (the cursor's phase
// changes 8.75 times a second; nothing else changes) and the processor's
// share.
void BM_WindowIdleWait(benchmark::State& state) {
  chooseDriver(state);
  window::Window window;
  fillBoard(window);
  window.placeCursor(21, 1, console::CursorLook{state.range(0) != 0, 7, 7});
  window.pause(0);
  constexpr auto WAIT = std::chrono::seconds(2);
  for (auto _ : state) {
    const auto framesBefore = window.framesDrawn();
    const double cpuBefore = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::thread waker([&window, WAIT] {
      std::this_thread::sleep_for(WAIT);
      window.wake();
    });
    window.waitForEvent();
    waker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames_per_s"] = static_cast<double>(window.framesDrawn() - framesBefore) / seconds;
    state.counters["cpu_percent"] = 100.0 * (processSeconds() - cpuBefore) / seconds;
  }
}
BENCHMARK(BM_WindowIdleWait)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
