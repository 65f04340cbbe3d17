/*
 * Pins the random sequence and the integer rules used with it to exact values. A draw advances a
 * 24-bit state and returns that state divided by 2^24, and floorOfProduct scales such a draw to a
 * whole number. Seeding replaces only part of the state, so results depend on what was drawn
 * before, and tests wanting a known sequence start from a new RandomSource.
 */
#include "console/random_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "console/program_end.h"

namespace {

using console::floorOfProduct;
using console::RandomSource;

TEST(RandomSource, FirstStatesFromTheStart) {
  RandomSource random;
  EXPECT_EQ(random.state(), 327680U);
  EXPECT_FLOAT_EQ(random.nextUniform(), 0.7055475F);
  EXPECT_EQ(random.state(), 11837123U);
  EXPECT_FLOAT_EQ(random.nextUniform(), 0.5334240F);
  EXPECT_EQ(random.state(), 8949370U);
  EXPECT_FLOAT_EQ(random.nextUniform(), 0.5795186F);
  EXPECT_EQ(random.state(), 9722709U);
}

// The states a seed leads to; the krawls' places they give are the game's
// (tests/game/board_setup_test.cpp).
TEST(RandomSource, SeedsGiveTheKnownStates) {
  struct Case {
    double seed;
    std::uint32_t seededState;
    std::vector<std::uint32_t> states;
  };
  const Case kCases[] = {
      {2741, 0x2AA500, {1552323, 14900090, 16249941, 12801476, 16100727, 9515614, 5701545, 11305928}},
      {0, 0, {12820163, 6000250}},
      {512, 0x408000, {138947, 10489466}},
  };
  // A new source for each case keeps the low byte left by one case's draws out of the next seeded
  // state.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seed);
    RandomSource random;
    random.seed(c.seed);
    EXPECT_EQ(random.state(), c.seededState);
    for (const std::uint32_t want : c.states) {
      random.nextUniform();
      EXPECT_EQ(random.state(), want);
    }
  }
}

// Eight draws after seed 2741 end at 11305928, whose low byte is 0xC8, so seeding again gives
// 0x2AA5C8 instead of 0x2AA500.
TEST(RandomSource, ReseedingKeepsTheLowByteOfTheLastDraw) {
  RandomSource random;
  random.seed(2741);
  for (int i = 0; i < 8; ++i) random.nextUniform();
  const std::uint32_t lowByte = random.state() & 0xFF;
  // With a zero low byte both sources would match and the test would prove nothing.
  ASSERT_NE(lowByte, 0U);
  random.seed(2741);
  EXPECT_EQ(random.state(), 0x2AA500U | lowByte);
  RandomSource fresh;
  fresh.seed(2741);
  EXPECT_NE(random.nextUniform(), fresh.nextUniform());
}

TEST(RandomSource, UniformValuesAreExactlyTheStateOver2To24) {
  RandomSource random;
  for (int i = 0; i < 100000; ++i) {
    const float r = random.nextUniform();
    // Exact equality is sound: a float holds any 24-bit integer over 2^24 without rounding.
    ASSERT_EQ(static_cast<double>(r) * 16777216.0, static_cast<double>(random.state()));
    ASSERT_LT(r, 1.0F);
  }
}

TEST(FloorOfProduct, UsesTheExactProductForEveryState) {
  // Rounded to single precision, r * 10 would floor one too high for these.
  for (std::uint32_t state : {0xB33333U, 0xE66666U}) {
    const float r = static_cast<float>(state) / 16777216.0F;
    EXPECT_EQ(floorOfProduct(r, 10), static_cast<int>((10ULL * state) >> 24));
  }
  for (std::uint32_t state = 0; state < (1U << 24); ++state) {
    const float r = static_cast<float>(state) / 16777216.0F;
    ASSERT_EQ(floorOfProduct(r, 15), static_cast<int>((15ULL * state) >> 24)) << state;
    ASSERT_EQ(floorOfProduct(r, 10), static_cast<int>((10ULL * state) >> 24)) << state;
  }
  // Floors downwards; truncation would give 0.
  EXPECT_EQ(floorOfProduct(-0.5F, 1), -1);
}

TEST(NumberRules, ConversionGoesToTheNearestWithHalvesToEven) {
  constexpr std::pair<double, int> kCases[] = {{2.5, 2},  {3.5, 4},  {-2.5, -2}, {-0.5, 0}, {0.5, 0},
                                               {1.5, 2},  {0.49, 0}, {0.51, 1},  {7, 7},    {-3.7, -4},
                                               {146, 146}, {32767, 32767}};
  for (const auto& [value, want] : kCases) EXPECT_EQ(console::toInteger(value), want) << value;
  // Out of int's range, so it must throw.
  EXPECT_THROW(console::toInteger(1e10), console::FatalError);
}

TEST(NumberRules, RemainderTakesTheSignOfTheDividend) {
  struct Case {
    int a, b, want;
  };
  // -7 rem 3 is -1, not 2; the divisor's sign has no effect, so 7 rem -3 is 1.
  constexpr Case kCases[] = {{4, 4, 0}, {2, 3, 2}, {1, 1, 0}, {-7, 3, -1}, {7, -3, 1}, {3, 4, 3}};
  for (const auto& c : kCases) EXPECT_EQ(console::remainderOf(c.a, c.b), c.want) << c.a << " rem " << c.b;
  EXPECT_THROW(console::remainderOf(1, 0), console::FatalError);

  int index = 0;
  std::vector<int> rotation;
  for (int turn = 0; turn < 5; ++turn) rotation.push_back(index = console::remainderOf(index + 1, 3));
  EXPECT_EQ(rotation, (std::vector<int>{1, 2, 0, 1, 2}));
}

}  // namespace
