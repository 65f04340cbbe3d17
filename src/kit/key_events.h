// The rules of a keyboard whose every key press comes with its place (the
// window's SDL scancodes, the page's KeyboardEvent codes): AltGr, the keypad
// with Num Lock and Shift, Alt with digits on the keypad, Ctrl with a letter
// of the player's layout, and the capitals the game forces. Each host names
// its keys' places from a table of its own and feeds the presses here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/host.h"
#include "console/pc_keys.h"

namespace kit {

// The keypad's keys with digits, by position: 0 to 9 for their digits and
// KEYPAD_POINT for the decimal point.
inline constexpr int KEYPAD_POINT = 10;

// What a keypad key with a digit gives: its digit (or the point) when Num
// Lock, which Shift turns the other way as on a PC, says digits and no Ctrl
// or Alt is held; else its twin in the cursor block (5 has a key of its
// own), with the Ctrl or Alt held (`held`: NONE, CTRL or ALT).
std::optional<console::KeyPress> keypadKey(int position, bool numLock, bool shift, console::PcModifier held);

// One key press as a host saw it.
struct PlacedPress {
  std::optional<console::PcKey> key;   // the PC key at the press's place, or
  std::optional<int> keypad;           // the keypad position of a key with a digit
  // The letter (a to z) the key types on the player's layout, where it
  // types one.
  std::optional<char32_t> layoutLetter;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool altGraph = false;  // AltGr (the mode key) held
  bool numLock = false;   // Num Lock as the host keeps it
};

class KeyEvents {
 public:
  // Appends the key a press gives by itself: Enter, Backspace, Tab, Esc,
  // the Ctrl and Alt combinations, the break key, the keypad and the
  // extended keys. False when the press is left to the character it types
  // (letters, digits, punctuation alone or with Shift), which the host then
  // hands to typed(); true when the press is done with, with or without a key.
  bool press(const PlacedPress& press, std::vector<console::KeyPress>& keys);
  // Alt released: after digits typed on the keypad with it held, the
  // character of that number.
  void altReleased(std::vector<console::KeyPress>& keys);
  // A typed character as its key; once capitals are forced a letter is a
  // capital when `capital` says (the host's Caps Lock against Shift). False
  // when the character gives no key (one code page 437 lacks, or a control
  // key's code).
  bool typed(char32_t character, bool capital, std::vector<console::KeyPress>& keys) const;

  void forceCapitals() { forced_ = true; }
  bool capitalsForced() const { return forced_; }

 private:
  bool forced_ = false;
  std::optional<int> altCode_;  // digits typed on the keypad with Alt held
};

}  // namespace kit
