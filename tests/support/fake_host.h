// A fake machine for the console services and the game: a display that
// only records, scripted keys, a virtual tick and a fixed clock.
//
// Time is virtual: FakeHost::waitForEvent advances it by one tick (and
// drives the tone player's tick when it runs), so a test of a whole game
// runs in microseconds. When the game waits for a key and the script has
// none left, the wait throws ScriptEnded, which ends the test's run.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/host.h"
#include "console/pc_keys.h"

namespace fakes {

struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the script of keys ran out while the program waited") {}
};

// Key helpers: ordinary keys from a string, extended keys by scan code.
inline console::KeyPress key(std::uint8_t code) { return {console::KeyPress::Kind::Ordinary, code}; }
inline console::KeyPress extended(std::uint8_t scan) { return {console::KeyPress::Kind::Extended, scan}; }
inline console::KeyPress breakKey() { return {console::KeyPress::Kind::Break, 0}; }

// Scan codes of extended keys, as the console's table of PC keys gives them.
namespace scan {
inline std::uint8_t of(console::PcKey key, console::PcModifier modifier = console::PcModifier::NONE) {
  return console::pcKey(key).with(modifier)->code;
}
using console::PcKey;
using console::PcModifier;
inline const std::uint8_t F1 = of(PcKey::F1), F10 = of(PcKey::F10), F11 = of(PcKey::F11), F12 = of(PcKey::F12),
                          HOME = of(PcKey::HOME), UP = of(PcKey::UP), PGUP = of(PcKey::PAGE_UP),
                          LEFT = of(PcKey::LEFT), RIGHT = of(PcKey::RIGHT), END = of(PcKey::END),
                          DOWN = of(PcKey::DOWN), PGDN = of(PcKey::PAGE_DOWN), INS = of(PcKey::INSERT),
                          DEL = of(PcKey::DELETE), CTRL_LEFT = of(PcKey::LEFT, PcModifier::CTRL),
                          CTRL_RIGHT = of(PcKey::RIGHT, PcModifier::CTRL), CTRL_END = of(PcKey::END, PcModifier::CTRL),
                          CTRL_PGDN = of(PcKey::PAGE_DOWN, PcModifier::CTRL),
                          CTRL_HOME = of(PcKey::HOME, PcModifier::CTRL), SHIFT_TAB = of(PcKey::TAB, PcModifier::SHIFT);
}  // namespace scan

class FakeHost : public console::Display,
                 public console::KeySource,
                 public console::Waiter,
                 public console::ToneOutput,
                 public console::WallClock {
 public:
  explicit FakeHost(int startColumns = 80) : startColumns_(startColumns) {}

  // --- the script ---------------------------------------------------------
  // Each character of `typed` is one ordinary key ("\r" is Enter).
  void type(const std::string& typed) {
    for (unsigned char c : typed) keys_.push_back(key(c));
  }
  void press(console::KeyPress k) { keys_.push_back(k); }
  std::size_t keysLeft() const { return keys_.size(); }
  // Keys become available only once virtual time reaches `tick` (typing
  // while the program is busy, or at a player's pace).
  void typeAt(std::int64_t tick, const std::string& typed) {
    for (unsigned char c : typed) timedKeys_.push_back({tick, key(c)});
  }
  // Any key, once virtual time reaches `tick` (ticks in the order given).
  void pressAt(std::int64_t tick, console::KeyPress k) { timedKeys_.push_back({tick, k}); }

  console::TimeOfDay time{9, 41, 27, 0};

  // --- what the program did ------------------------------------------------
  struct ToneChange {
    std::int64_t tick;
    int divisor;  // 0 = silence
    friend bool operator==(const ToneChange&, const ToneChange&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ToneChange& c) {
      return out << "{tick " << c.tick << ", divisor " << c.divisor << "}";
    }
  };
  std::vector<ToneChange> tones;
  int bells = 0;
  int columns = 0;  // 0 until setColumns
  int borderColour = 0;
  console::CursorLook cursor;
  int cursorRow = 1, cursorColumn = 1;
  std::int64_t elapsedTicks() const { return tick_; }
  int waits = 0;
  int wakes = 0;  // calls of wake(), from whatever thread
  // Called at the start of every waitForEvent, so a test can look at the
  // screen each time the program waits for a key.
  std::function<void()> onWait;

  // --- Display --------------------------------------------------------------
  int startColumns() const override { return startColumns_; }
  void setColumns(int c) override { columns = c; }
  void putCell(int, int, console::Cell) override {}
  void placeCursor(int row, int column, console::CursorLook look) override {
    cursorRow = row;
    cursorColumn = column;
    cursor = look;
  }
  void setBorder(int colour) override { borderColour = colour; }
  void ringBell() override { ++bells; }

  // --- KeySource --------------------------------------------------------------
  std::optional<console::KeyPress> takeKey() override {
    releaseTimedKeys();
    if (keys_.empty()) return std::nullopt;
    auto k = keys_.front();
    keys_.pop_front();
    return k;
  }

  // --- Waiter ---------------------------------------------------------------
  void waitForEvent() override {
    ++waits;
    if (onWait) onWait();
    if (woken_) {
      woken_ = false;
      return;
    }
    if (listener_ != nullptr) {
      advanceOneTick();
      return;
    }
    releaseTimedKeys();
    if (!keys_.empty()) return;
    if (!timedKeys_.empty()) {
      tick_ = timedKeys_.front().tick;
      releaseTimedKeys();
      return;
    }
    throw ScriptEnded();
  }
  void pause(int milliseconds) override {
    // 1,193,180 / 2,048 ticks a second.
    const std::int64_t ticks = (static_cast<std::int64_t>(milliseconds) * 1193180 + 2048 * 1000 - 1) / (2048 * 1000);
    for (std::int64_t i = 0; i < ticks; ++i) {
      if (listener_ != nullptr) advanceOneTick(); else ++tick_;
    }
  }
  void wake() override {
    ++wakes;
    woken_ = true;
  }

  // --- ToneOutput ---------------------------------------------------------------
  void startTicking(console::TickListener& listener) override { listener_ = &listener; }
  void setTone(int divisor, int) override { tones.push_back({tick_, divisor}); }
  void stopNow() override {
    listener_ = nullptr;
    tones.push_back({tick_, 0});
  }
  bool ticking() const { return listener_ != nullptr; }
  // Runs the tick until the player stops by itself.
  void runTicksUntilIdle() {
    while (listener_ != nullptr) advanceOneTick();
  }

  // --- WallClock ---------------------------------------------------------------
  console::TimeOfDay now() const override { return time; }

 private:
  struct TimedKey {
    std::int64_t tick;
    console::KeyPress key;
  };
  void releaseTimedKeys() {
    while (!timedKeys_.empty() && timedKeys_.front().tick <= tick_) {
      keys_.push_back(timedKeys_.front().key);
      timedKeys_.pop_front();
    }
  }
  void advanceOneTick() {
    ++tick_;
    if (listener_ != nullptr && !listener_->onTick()) listener_ = nullptr;
  }

  int startColumns_;
  std::deque<console::KeyPress> keys_;
  std::deque<TimedKey> timedKeys_;
  console::TickListener* listener_ = nullptr;
  std::int64_t tick_ = 0;
  bool woken_ = false;
};

}  // namespace fakes
