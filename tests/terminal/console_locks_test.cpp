/*
 * Checks ConsoleLocks against an in-memory device that holds one byte of lock flags. Each test
 * sets that byte as the player's keys would, calls forceCapitals, giveBack or takeBack, then
 * compares the byte and the flags registered for a crash. Forcing comes first: giveBack and
 * takeBack before it must write nothing. After it, the two swap the player's locks and the game's,
 * and the crash flags are set only while the game's are in force.
 */
#include "terminal/console_locks.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using terminal::ConsoleLocks;

constexpr unsigned char SCROLL = ConsoleLocks::SCROLL_LOCK, NUM = ConsoleLocks::NUM_LOCK,
                        CAPS = ConsoleLocks::CAPS_LOCK;

// The kernel's flags as a console keeps them; the player presses lock keys
// by changing `flags`.
class FakeLockFlags : public terminal::LockFlagsDevice {
 public:
  unsigned char flags = 0;
  bool readable = true;
  bool writable = true;
  // The last value handed to putBackOnCrash; nullopt means a crash would restore nothing.
  std::optional<unsigned char> crashFlags;
  std::vector<unsigned char> written;

  std::optional<unsigned char> read() override {
    if (!readable) return std::nullopt;
    return flags;
  }
  bool write(unsigned char f) override {
    if (!writable) return false;
    flags = f;
    // Only accepted writes are logged; a test that assigns `flags` directly leaves no entry.
    written.push_back(f);
    return true;
  }
  void putBackOnCrash(std::optional<unsigned char> f) override { crashFlags = f; }
};

TEST(ConsoleLocks, ForcingSetsCapsOnNumOffAndKeepsScrollLockAndTheDefaults) {
  struct Case {
    unsigned char found;
    unsigned char forced;
  } const kCases[] = {
      {0, CAPS},
      {NUM, CAPS},
      {CAPS | NUM | SCROLL, CAPS | SCROLL},
      {0x20 | NUM, 0x20 | CAPS},  // Num Lock on by default stays the default
  };
  for (const Case& c : kCases) {
    FakeLockFlags device;
    device.flags = c.found;
    ConsoleLocks locks(device);
    EXPECT_TRUE(locks.forceCapitals());
    EXPECT_EQ(device.flags, c.forced) << int(c.found);
    // Equality with an optional also fails on nullopt, so this proves the flags were registered.
    EXPECT_EQ(device.crashFlags, c.found) << "a crash puts the player's back";
    locks.giveBack();
    EXPECT_EQ(device.flags, c.found);
    EXPECT_EQ(device.crashFlags, std::nullopt);
  }
}

TEST(ConsoleLocks, WhereTheDeviceRefusesNothingChanges) {
  FakeLockFlags notAConsole;
  notAConsole.readable = false;
  ConsoleLocks a(notAConsole);
  EXPECT_FALSE(a.forceCapitals());

  // Reading works here and writing fails, so the refusal comes after the player's flags could be
  // known; no crash flags may remain registered.
  FakeLockFlags noPermission;
  noPermission.flags = NUM;
  noPermission.writable = false;
  ConsoleLocks b(noPermission);
  EXPECT_FALSE(b.forceCapitals());
  b.giveBack();
  b.takeBack();
  EXPECT_EQ(noPermission.flags, NUM);
  EXPECT_EQ(noPermission.crashFlags, std::nullopt);
}

TEST(ConsoleLocks, AStopPutsThePlayersBackAndAContinueTheGamesAsTheyWere) {
  FakeLockFlags device;
  device.flags = NUM;
  ConsoleLocks locks(device);
  ASSERT_TRUE(locks.forceCapitals());
  device.flags = CAPS | NUM;  // the player pressed Num Lock in the game
  locks.giveBack();           // stopped
  EXPECT_EQ(device.flags, NUM);
  EXPECT_EQ(device.crashFlags, std::nullopt);
  device.flags = 0;  // ...and Num Lock again in the shell
  locks.takeBack();  // continued
  EXPECT_EQ(device.flags, CAPS | NUM) << "the game's locks as left, not a fresh Caps Lock";
  // The crash value follows the shell's change: 0 now, not the NUM found at the start.
  EXPECT_EQ(device.crashFlags, 0);
  locks.giveBack();  // the end
  EXPECT_EQ(device.flags, 0) << "the locks the player had last";
  locks.giveBack();  // twice is once
  locks.takeBack();
  locks.giveBack();
  EXPECT_EQ(device.flags, 0);
}

TEST(ConsoleLocks, NothingIsWrittenBeforeTheGameForcesCapitals) {
  FakeLockFlags device;
  device.flags = NUM;
  ConsoleLocks locks(device);
  locks.giveBack();
  locks.takeBack();
  EXPECT_TRUE(device.written.empty());
}

}  // namespace
