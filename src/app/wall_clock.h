// The local time of day from the system's real-time clock.
#pragma once

#include "console/host.h"

namespace app {

class SystemClock : public console::WallClock {
 public:
  console::TimeOfDay now() const override;
};

}  // namespace app
