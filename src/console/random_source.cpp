#include "console/random_source.h"

#include <bit>
#include <cmath>
#include <limits>

#include "console/program_end.h"

namespace console {

namespace {

constexpr std::uint64_t MULTIPLIER = 16598013;  // FD43FD
constexpr std::uint64_t INCREMENT = 12820163;   // C39EC3
constexpr std::uint32_t STATE_MASK = 0xFFFFFF;  // 24 bits
constexpr float STATE_RANGE = 16777216.0F;      // 2^24

}  // namespace

void RandomSource::seed(double value) {
  // Only the two high words of the double's pattern count, so the seed
  // must arrive as a double: a float or an integer would fold other bits.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto w2 = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  const auto w3 = static_cast<std::uint32_t>(bits >> 48);
  state_ = ((w2 ^ w3) << 8) | (state_ & 0xFF);
}

float RandomSource::nextUniform() {
  state_ = static_cast<std::uint32_t>((state_ * MULTIPLIER + INCREMENT) & STATE_MASK);
  // Exact: a 24-bit whole number fits a float's mantissa.
  return static_cast<float>(state_) / STATE_RANGE;
}

int floorOfProduct(float r, int n) {
  // The product in double is exact for a 24-bit r and small n; rounded to
  // float it would come out one too large for some states.
  return static_cast<int>(std::floor(static_cast<double>(r) * n));
}

int toInteger(double value) {
  if (!(value >= static_cast<double>(std::numeric_limits<int>::min()) - 0.5 &&
        value < static_cast<double>(std::numeric_limits<int>::max()) + 0.5)) {
    throw FatalError{"Overflow", "toInteger"};
  }
  // Written out rather than left to the floating-point rounding mode.
  const double below = std::floor(value);
  const double fraction = value - below;
  double nearest = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) nearest = below + 1.0;
  return static_cast<int>(nearest);
}

int remainderOf(int a, int b) {
  if (b == 0) throw FatalError{"Division by zero", "remainderOf"};
  if (b == -1) return 0;  // a % -1 overflows for the smallest a
  return a % b;
}

}  // namespace console
