// What the console services need from the machine they run on.
//
// The services never talk to a terminal, a sound card or a clock directly:
// they are handed these small interfaces in their constructors, so the real
// hosts (src/terminal, src/window, src/sound, src/web) and the test fakes
// (tests/support) plug in alike.
#pragma once

#include <cstdint>
#include <optional>

namespace console {

// One character cell: a code page 437 code and a colour attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t attribute = 7;

  // The attribute of foreground colour 0..15, background 0..7 and blinking.
  static constexpr std::uint8_t attributeOf(int foreground, int background, bool blink) {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 0x07) << 4) | (foreground & 0x0f));
  }
  int foreground() const { return attribute & 0x0f; }
  int background() const { return (attribute >> 4) & 0x07; }
  bool blinks() const { return (attribute & 0x80) != 0; }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// How the cursor is drawn: hidden, or as the scan lines first..last of the
// 8-line character cell (7..7 an underline, 4..7 the lower half).
struct CursorLook {
  bool visible = false;
  int firstLine = 7;
  int lastLine = 7;
  friend bool operator==(const CursorLook&, const CursorLook&) = default;
};

// The display's shape: 25 rows of 40 columns, or of 80 after a mode switch.
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 40;
inline constexpr int MAX_SCREEN_COLUMNS = 80;

// The character-cell display. Calls only record what the screen should
// show; the platform sends the changes when the program is about to wait.
class Display {
 public:
  virtual ~Display() = default;
  // Width of the text mode found at program start: 40 or 80.
  virtual int startColumns() const = 0;
  // Switches the display to `columns` columns (a mode switch).
  virtual void setColumns(int columns) = 0;
  // Row 1..25, column 1..current width.
  virtual void putCell(int row, int column, Cell cell) = 0;
  // Column 1..current width; the screen maps its deferred-wrap column first.
  virtual void placeCursor(int row, int column, CursorLook look) = 0;
  virtual void setBorder(int colour) = 0;
  virtual void ringBell() = 0;
};

// A key as the keyboard delivers it.
struct KeyPress {
  enum class Kind : std::uint8_t { Ordinary, Extended, Break };
  Kind kind = Kind::Ordinary;
  std::uint8_t code = 0;  // character code, or the PC scan code of an extended key
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Keys in the order they were pressed.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The oldest key not yet taken, or nothing; never blocks.
  virtual std::optional<KeyPress> takeKey() = 0;
  // The keyboard is switched to capitals (Keyboard::forceCapitals). A source
  // that sees the lock keys itself sets Caps Lock on and Num Lock off here,
  // gives its letters and keypad keys by that state from now on (the
  // player's presses of those keys toggle it) and returns true. The default
  // returns false: the keyboard then swaps the case of every letter itself.
  virtual bool forceCapitals() { return false; }
};

// The one wait of the program. Every wait (a key, a note's wait, the pause
// after a break) goes through here, so the platform can send the screen's
// changes first and then sleep without using the processor.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Sends the screen's changes, then sleeps until a key arrives (keys
  // already waiting do not end it) or wake() is called (from any thread).
  // May return early; callers loop on their own condition.
  virtual void waitForEvent() = 0;
  // Sends the screen's changes, then sleeps for `milliseconds`; keys that
  // arrive meanwhile are kept.
  virtual void pause(int milliseconds) = 0;
  // Ends a waitForEvent in progress, or the next one. Thread-safe and
  // async-signal-safe on the real platform.
  virtual void wake() = 0;
};

// The clock the tones are counted in: a tone of divisor d sounds
// TONE_CLOCK_HZ / d Hz, and the tone player's tick is TICK_PERIODS periods
// of it (1.7164 ms, 582.6 ticks a second).
inline constexpr int TONE_CLOCK_HZ = 1193180;
inline constexpr int TICK_PERIODS = 2048;

// Called by the tone player's periodic tick (TONE_CLOCK_HZ / TICK_PERIODS Hz).
class TickListener {
 public:
  virtual ~TickListener() = default;
  // One tick. Returns false when the player has stopped; the source then
  // stops ticking until startTicking is called again.
  virtual bool onTick() = 0;
};

// A square-wave tone generator together with the tick that drives it. They
// come as one because the generator places each tone by its tick's time.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Starts the periodic tick, which calls listener.onTick() until it
  // returns false. Called from the game's thread while not ticking.
  virtual void startTicking(TickListener& listener) = 0;
  // From within onTick: sound TONE_CLOCK_HZ / divisor Hz from this tick on,
  // for `ticks` ticks (0: until the next change) unless changed sooner; a
  // divisor of 0 silences. The length lets a device that asks for samples
  // ahead of the ticks end a tone on its own count, exactly on time.
  virtual void setTone(int divisor, int ticks) = 0;
  // Stops the tick and silences at once (the program is ending).
  virtual void stopNow() = 0;
};

struct TimeOfDay {
  int hours = 0;       // 0..23
  int minutes = 0;     // 0..59
  int seconds = 0;     // 0..59
  int hundredths = 0;  // 0..99
};

// The local wall clock.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual TimeOfDay now() const = 0;
};

}  // namespace console
