/*
 * Checks how a board is set up from the clock: the seed made of seconds and minutes, the krawl
 * cells drawn from that seed, and the score table below the field. Some tests run setUpBoard as a
 * whole; others call drawField, seedFromClock and placeKrawls in that order with a random source
 * of their own. The field is drawn again before each placement, because the fixture's screen and
 * state live on from one round of a loop to the next.
 */
#include "game/board_setup.h"

#include <set>
#include <vector>

#include "game_fixture.h"

namespace gametest {
namespace {

using BoardSetUpTest = GameFixture;

TEST_F(BoardSetUpTest, ClockAt094127PlacesTheKrawlsKnownCells) {
  host.time = {9, 41, 27, 0};
  players({"ANN", "BOB"});
  game::setUpBoard(services, state);

  // Minute 41 and second 27 give the seed 100 * 27 + 41 = 2741, which is also the first case of
  // SeedsGiveTheKnownPlacements, so the two lists of cells must agree.
  const struct { int row, column; } expected[] = {{11, 6}, {10, 19}, {8, 19}, {9, 10}};
  for (int n = 1; n <= 4; ++n) {
    const auto& krawl = state.krawl(n);
    EXPECT_EQ(krawl.row, expected[n - 1].row) << "krawl " << n;
    EXPECT_EQ(krawl.column, expected[n - 1].column) << "krawl " << n;
    EXPECT_EQ(screen.cellAt(krawl.row, krawl.column), (console::Cell{static_cast<std::uint8_t>('A' + n - 1), 1}));
  }
  EXPECT_EQ(row(14), "    SCORE     PLAYER'S NAME");
  EXPECT_EQ(row(15), "     0        ANN");
  EXPECT_EQ(row(16), "     0        BOB");
  EXPECT_EQ(row(17), "");
  // Column 6 holds the 0 of ANN's score. It must be white on black, and so must the colour left in
  // force, or later text would take on the colour of the field or the krawls.
  EXPECT_EQ(screen.cellAt(15, 6).attribute, 7);
  EXPECT_EQ(screen.attribute(), 7);
  EXPECT_EQ(state.player(1).score, 0);
}

TEST_F(BoardSetUpTest, TheHourPlaysNoPart) {
  // Each call starts with a new random source and a redrawn field, so the krawls of the first call
  // are not on the screen during the second and the hour is the one thing that differs.
  auto placesAt = [&](int hour) {
    console::RandomSource fresh;
    host.time = {hour, 5, 12, 0};
    game::drawField(screen);
    game::seedFromClock(clock, fresh);
    game::placeKrawls(screen, fresh, state);
    std::vector<std::pair<int, int>> places;
    for (const auto& k : state.krawls) places.emplace_back(k.row, k.column);
    return places;
  };
  EXPECT_EQ(placesAt(3), placesAt(17));
}

// Every seed the clock can give puts four krawls on four different cells
// inside the field; a draw that hits a krawl is drawn again, row and column.
TEST_F(BoardSetUpTest, EverySeedGivesFourKrawlsOnFourFieldCells) {
  int redraws = 0;
  for (int seconds = 0; seconds < 60; ++seconds) {
    for (int minutes = 0; minutes < 60; ++minutes) {
      console::RandomSource fresh;
      host.time = {12, minutes, seconds, 0};
      game::drawField(screen);
      game::seedFromClock(clock, fresh);
      game::placeKrawls(screen, fresh, state);
      std::set<std::pair<int, int>> cells;
      for (int n = 1; n <= 4; ++n) {
        const auto& k = state.krawl(n);
        ASSERT_GE(k.row, 3);
        ASSERT_LE(k.row, 12);
        ASSERT_GE(k.column, 5);
        ASSERT_LE(k.column, 19);
        // This runs after the fourth krawl is placed, so a krawl drawn over by a later one would
        // show the wrong letter here.
        ASSERT_EQ(screen.cellCodeAt(k.row, k.column), 'A' + n - 1);
        cells.insert({k.row, k.column});
      }
      ASSERT_EQ(cells.size(), 4u) << "seconds " << seconds << " minutes " << minutes;
      // 8 draws when nothing was redrawn
      console::RandomSource replay;
      // Four krawls at two draws each, row and column, take 8 draws. Replaying 8 draws from the
      // same seed and ending in a different state shows that placeKrawls drew again.
      replay.seed(100.0 * seconds + minutes);
      for (int i = 0; i < 8; ++i) replay.nextUniform();
      if (replay.state() != fresh.state()) ++redraws;
    }
  }
  EXPECT_GT(redraws, 0) << "no seed needed a redraw: the redraw path went untested";
}

TEST_F(BoardSetUpTest, ANewGameWithFewerPlayersShowsOnlyThem) {
  players({"ANN", "BOB", "CY", "DEE"});
  game::setUpBoard(services, state);
  EXPECT_EQ(row(18), "     0        DEE");
  players({"SOLO"});
  game::setUpBoard(services, state);
  EXPECT_EQ(row(15), "     0        SOLO");
  EXPECT_EQ(row(16), "");
  EXPECT_EQ(row(18), "");
}

TEST_F(BoardSetUpTest, TheSeedIsTheSecondsThenTheMinutesReadAsANumber) {
  struct Case {
    console::TimeOfDay time;
    double seed;
  };
  // The seed is 100 * seconds + minutes: 10:12:05 gives 100 * 5 + 12 = 512, and 10:00:00 gives 0
  // whatever the hour.
  constexpr Case kCases[] = {
      {{9, 41, 27, 0}, 2741}, {{10, 0, 0, 0}, 0}, {{10, 12, 5, 0}, 512}, {{23, 59, 59, 0}, 5959}};
  for (const Case& c : kCases) {
    host.time = c.time;
    console::RandomSource seeded;
    game::seedFromClock(clock, seeded);
    console::RandomSource expected;
    expected.seed(c.seed);
    EXPECT_EQ(seeded.state(), expected.state()) << c.seed;
  }
}

TEST_F(BoardSetUpTest, SeedsGiveTheKnownPlacements) {
  struct Place {
    int row, column;
  };
  struct Case {
    double seed;
    std::vector<Place> places;  // of the first krawls
  };
  const Case kCases[] = {
      {2741, {{11, 6}, {10, 19}, {8, 19}, {9, 10}}},
      {0, {{6, 16}}},
      {512, {{9, 5}}},
  };
  for (const Case& c : kCases) {
    game::drawField(screen);
    console::RandomSource seeded;
    seeded.seed(c.seed);
    game::placeKrawls(screen, seeded, state);
    // The list decides how many krawls are compared: four for seed 2741, but just the first for 0
    // and 512.
    for (std::size_t n = 1; n <= c.places.size(); ++n) {
      EXPECT_EQ(state.krawl(static_cast<int>(n)).row, c.places[n - 1].row) << c.seed << " krawl " << n;
      EXPECT_EQ(state.krawl(static_cast<int>(n)).column, c.places[n - 1].column) << c.seed << " krawl " << n;
    }
  }
}

TEST_F(BoardSetUpTest, TheScoreTableStartsEveryPlayerAtZero) {
  players({"ANN", "BOB"});
  // players() has already set the scores to 0, so other values are needed to show that
  // drawScoreTable resets them.
  state.player(1).score = 12;
  state.player(2).score = 7;
  game::drawScoreTable(screen, state);
  EXPECT_EQ(state.player(1).score, 0);
  EXPECT_EQ(state.player(2).score, 0);
  EXPECT_EQ(row(15), "     0        ANN");
  EXPECT_EQ(row(16), "     0        BOB");
}

}  // namespace
}  // namespace gametest
