// Standard error sent to /dev/null for a while. Libraries that probe for a
// sound device or a display report what is missing on stderr, which is the
// game's screen in a terminal and clutter anywhere else.
#pragma once

namespace platform {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace platform
