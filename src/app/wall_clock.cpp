#include "app/wall_clock.h"

#include <ctime>

namespace app {

console::TimeOfDay SystemClock::now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second reads as the second before it: the game's time text has
  // no room for a 60.
  return {local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace app
