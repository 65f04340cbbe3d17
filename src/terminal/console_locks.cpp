#include "terminal/console_locks.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <atomic>

namespace terminal {
namespace {

// What a crash handler reaches: the descriptor and the flags, -1 for none.
std::atomic<int> crashFd{-1};
std::atomic<int> crashFlags{-1};

}  // namespace

std::optional<unsigned char> KernelLockFlags::read() {
  // KDGKBLED writes a char through its pointer.
  char flags = 0;
  if (ioctl(fd_, KDGKBLED, &flags) != 0) return std::nullopt;
  return static_cast<unsigned char>(flags);
}

bool KernelLockFlags::write(unsigned char flags) {
  // KDSKBLED takes the value itself.
  return ioctl(fd_, KDSKBLED, static_cast<unsigned long>(flags)) == 0;
}

void KernelLockFlags::putBackOnCrash(std::optional<unsigned char> flags) {
  crashFlags.store(-1);
  crashFd.store(fd_);
  crashFlags.store(flags ? *flags : -1);
}

void KernelLockFlags::putBackFromSignal() noexcept {
  const int flags = crashFlags.exchange(-1);
  const int fd = crashFd.load();
  if (flags >= 0 && fd >= 0) ioctl(fd, KDSKBLED, static_cast<unsigned long>(flags));
}

bool ConsoleLocks::forceCapitals() {
  const auto found = device_.read();
  if (!found) return false;
  const auto forced = static_cast<unsigned char>((*found & (DEFAULTS | SCROLL_LOCK)) | CAPS_LOCK);
  if (!device_.write(forced)) return false;
  player_ = found;
  game_ = forced;
  inForce_ = true;
  device_.putBackOnCrash(player_);
  return true;
}

void ConsoleLocks::giveBack() {
  if (!inForce_) return;
  // The player may have pressed the lock keys meanwhile: theirs come back
  // after a continue.
  if (const auto now = device_.read()) game_ = now;
  device_.putBackOnCrash(std::nullopt);
  device_.write(*player_);
  inForce_ = false;
}

void ConsoleLocks::takeBack() {
  if (inForce_ || !game_) return;
  // What the player set meanwhile is theirs to get back again.
  if (const auto now = device_.read()) player_ = now;
  device_.write(*game_);
  inForce_ = true;
  device_.putBackOnCrash(player_);
}

}  // namespace terminal
