// Standard error sent to /dev/null for a while. Libraries that probe for a
// sound device or a display report what is missing on stderr, which is the
// game's screen in a terminal and clutter anywhere else.
//
// Holders on several threads share one redirection: stderr comes back when
// the last of them is gone, or at once with lift() when one of them may
// never be gone (a thread left stuck in a device).
#pragma once

#include <cstdint>

namespace sdl {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Gives stderr back now; the holders of this moment no longer count.
  static void lift();

 private:
  std::uint64_t generation_ = 0;
};

}  // namespace sdl
