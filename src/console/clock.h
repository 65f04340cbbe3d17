// The time of day as the game reads it.
#pragma once

#include "console/host.h"
#include "console/text.h"

namespace console {

class Clock {
 public:
  explicit Clock(const WallClock& wallClock);
  // "hh:mm:ss", rounded to the nearest second.
  Text timeOfDayText() const;

 private:
  const WallClock& wallClock_;
};

}  // namespace console
