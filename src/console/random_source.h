// The 24-bit linear congruential generator behind the krawls' places, and
// the number rules that go with it.
#pragma once

#include <cstdint>

namespace console {

class RandomSource {
 public:
  static constexpr std::uint32_t START_STATE = 327680;
  // Replaces bits 8-23 of the state from the bit pattern of `value`.
  void seed(double value);
  // Advances one step; state / 2^24 in single precision.
  float nextUniform();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = START_STATE;
};

// floor(r * n) formed on the exact (double) product, for r from nextUniform.
int floorOfProduct(float r, int n);
// Nearest integer, halves to even, as the game converts its numbers.
int toInteger(double value);
// a - b * trunc(a / b) on 32-bit integers.
int remainderOf(int a, int b);

}  // namespace console
