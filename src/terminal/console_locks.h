// The Linux console's lock keys. Its kernel keeps Caps Lock, Num Lock and
// Scroll Lock itself (the locks, not only their lights), so there the game
// can switch to capitals as the PC did: Caps Lock on, Num Lock off, and the
// kernel gives capitals, the player's presses of the lock keys working as
// they always do. The player's locks go back on every way out.
#pragma once

#include <optional>

namespace terminal {

// The kernel's lock flags: bits 0-2 the locks (Scroll, Num, Caps), bits 4-6
// their states by default, kept as read.
class LockFlagsDevice {
 public:
  virtual ~LockFlagsDevice() = default;
  // Nothing where the flags cannot be read (not a console).
  virtual std::optional<unsigned char> read() = 0;
  // False where they cannot be set (no permission).
  virtual bool write(unsigned char flags) = 0;
  // The flags a crash is to put back, or nothing; a signal handler may
  // write them at any moment after this.
  virtual void putBackOnCrash(std::optional<unsigned char> flags) { (void)flags; }
};

// KDGKBLED and KDSKBLED on the console's descriptor.
class KernelLockFlags : public LockFlagsDevice {
 public:
  explicit KernelLockFlags(int fd) : fd_(fd) {}
  std::optional<unsigned char> read() override;
  bool write(unsigned char flags) override;
  void putBackOnCrash(std::optional<unsigned char> flags) override;
  // From a crash handler: the flags given to putBackOnCrash, once.
  // Async-signal-safe.
  static void putBackFromSignal() noexcept;

 private:
  int fd_;
};

class ConsoleLocks {
 public:
  static constexpr unsigned char SCROLL_LOCK = 0x01, NUM_LOCK = 0x02, CAPS_LOCK = 0x04, DEFAULTS = 0x70;

  explicit ConsoleLocks(LockFlagsDevice& device) : device_(device) {}

  // Caps Lock on, Num Lock off, Scroll Lock as found (on the console it also
  // holds the output). False, and nothing changed, where the device refuses.
  bool forceCapitals();
  // The terminal goes back to the player (an end, a stop): the game's locks
  // are kept for a takeBack, the player's put back.
  void giveBack();
  // The terminal is the game's again (continued): its locks as they were,
  // not a fresh Caps Lock.
  void takeBack();

 private:
  LockFlagsDevice& device_;
  std::optional<unsigned char> player_;  // as found at forceCapitals
  std::optional<unsigned char> game_;    // as the game last had them
  bool inForce_ = false;                 // the game's locks are set now
};

}  // namespace terminal
