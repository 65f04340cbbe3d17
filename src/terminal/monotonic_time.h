// The terminal's own timing (deadlines for answers, the lone Esc, frame
// pacing): a clock that never jumps, in milliseconds from any origin.
#pragma once

#include <time.h>

#include <cstdint>

namespace terminal {

inline std::int64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace terminal
