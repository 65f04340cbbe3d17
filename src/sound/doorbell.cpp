/*
 * Wakes a sleeping thread through an eventfd, whose counter remembers rings until a wait reads it.
 */
#include "sound/doorbell.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace sound {

Doorbell::Doorbell() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Doorbell::~Doorbell() {
  if (fd_ >= 0) close(fd_);
}

void Doorbell::ring() noexcept {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
}

void Doorbell::wait(std::optional<std::int64_t> timeoutNanoseconds) {
  // Without an eventfd (none left), look again every few milliseconds.
  constexpr std::int64_t WITHOUT_BELL = 5'000'000;
  // No timeout becomes 5 ms, 20 ms is cut to 5, and 2 ms stays.
  if (fd_ < 0) timeoutNanoseconds = std::min(timeoutNanoseconds.value_or(WITHOUT_BELL), WITHOUT_BELL);
  timespec ts{};
  timespec* tsp = nullptr;
  if (timeoutNanoseconds) {
    // ppoll rejects negative times; a deadline already passed becomes zero, which does not sleep.
    const std::int64_t ns = std::max<std::int64_t>(0, *timeoutNanoseconds);
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    tsp = &ts;
  }
  pollfd bell{fd_, POLLIN, 0};
  if (ppoll(&bell, fd_ >= 0 ? 1 : 0, tsp, nullptr) > 0) {
    std::uint64_t count;
    // Reading zeroes the counter, so three rings before this make one wake-up.
    [[maybe_unused]] const auto got = read(fd_, &count, sizeof count);
  }
}

}  // namespace sound
