// The soak's memory curve: a thousand whole games played in-process by the
// scripted player (tests/support/scripted_player.h) on the fake host, with
// the resident memory after every hundred games. Memory that grows from game
// to game is a leak the tests cannot see (it is freed at the end).
//
// Prints the curve, one line per hundred games, then one report line
// (what, result, aim, verdict, tab-separated) for bench/report.sh.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "game/game_state.h"
#include "support/scripted_player.h"

namespace {

constexpr int GAMES = 1000;
constexpr int EVERY = 100;
// After the first hundred games everything the run keeps exists; beyond
// that the curve must stay flat to within allocator noise.
constexpr long GROWTH_AIM_KIB = 64;

long residentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main() {
  fakes::ScriptedPlayer player(20261220, GAMES);
  console::ConsoleServices consoleServices(player, player, player, player, player);
  game::GameState state;
  player.watch(consoleServices.screen, state);

  std::vector<long> curve;
  const long before = residentKib();
  player.onGameEnd = [&](int games) {
    if (games % EVERY == 0) curve.push_back(residentKib());
  };
  const auto start = std::chrono::steady_clock::now();
  try {
    game::runProgram(consoleServices.services, state);
  } catch (const fakes::ScriptedPlayer::Mismatch& mismatch) {
    std::fprintf(stderr, "soak_memory_bench: %s\n", mismatch.what());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (player.gamesFinished() != GAMES || curve.size() != GAMES / EVERY) {
    std::fprintf(stderr, "soak_memory_bench: %d games finished of %d\n", player.gamesFinished(), GAMES);
    return 1;
  }

  std::printf("resident memory before the first game: %ld KiB\n", before);
  for (std::size_t i = 0; i < curve.size(); ++i) {
    std::printf("after %4zu games: %6ld KiB\n", (i + 1) * EVERY, curve[i]);
  }
  std::printf("%ld moves, %ld squares in %.2f s\n", player.movesPlayed(), player.squaresCollected(), seconds);

  const long growth = curve.back() - curve.front();
  std::printf("Soak: resident memory over %d scripted games\t%ld KiB after %d games, %ld KiB after %d (%+ld KiB)\t"
              "flat after the first %d games (within %ld KiB)\t%s\n",
              GAMES, curve.front(), EVERY, curve.back(), GAMES, growth, EVERY, GROWTH_AIM_KIB,
              growth <= GROWTH_AIM_KIB ? "met" : "MISSED");
  return 0;
}
