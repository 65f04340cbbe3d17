// A thread's doorbell: an eventfd to ring and a wait on it with a timeout
// counted from the moment of the call. The sound's threads sleep on these
// rather than on absolute deadlines, which a clock set off by a test's
// time shifter would leave too short or endless.
#pragma once

#include <cstdint>
#include <optional>

namespace sound {

class Doorbell {
 public:
  Doorbell();
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Any thread; async-signal-safe.
  void ring() noexcept;
  // Sleeps until rung (a ring before the wait counts) or `timeout` has
  // passed; nothing sleeps until rung. May return early (a signal).
  void wait(std::optional<std::int64_t> timeoutNanoseconds);

 private:
  int fd_ = -1;
};

}  // namespace sound
