// The progressive keyboard protocol's key reports as PC keys. A terminal
// that speaks it reports every key press with its modifiers and the states
// of Caps Lock and Num Lock, so the keyboard can be exactly as the game set
// it: capitals from forceCapitals on, Num Lock off, each press of a lock key
// toggling, whatever the physical locks were.
#pragma once

#include <optional>

#include "console/host.h"
#include "console/pc_keys.h"

namespace terminal {

// The flags pushed while the game holds the terminal: disambiguate (1),
// every key as an escape code (8), with the text it types (16). Without the
// text, Shift+1 would arrive without its "!" and other layouts' characters
// would be lost.
inline constexpr int KEYBOARD_PROTOCOL_FLAGS = 1 | 8 | 16;

// The modifier bits of a report (its parameter less one).
inline constexpr int SHIFT_BIT = 1, ALT_BIT = 2, CTRL_BIT = 4, CAPS_LOCK_BIT = 64, NUM_LOCK_BIT = 128;

// The one modifier a PC key press is read with: Ctrl before Alt before
// Shift. Super, Hyper, Meta and the locks choose no form.
console::PcModifier pcModifierOf(int modifierBits);

// The protocol's own key codes (keys without text), in Unicode's private
// use area.
inline constexpr int FIRST_PROTOCOL_CODE = 57344, LAST_PROTOCOL_CODE = 63743;

// A key report: CSI code ; modifiers ; text u.
struct KeyReport {
  int code = 0;          // Unicode for a text key (unshifted), the protocol's own from 57344
  int modifierBits = 0;  // the parameter less one
  char32_t text = 0;     // the first character the key types; 0 for none

  // A key that types a character, not a modifier, a lock or another of
  // the keys the protocol numbers itself.
  bool typesCharacter() const { return text != 0 || code < FIRST_PROTOCOL_CODE || code > LAST_PROTOCOL_CODE; }
};

class ProtocolKeys {
 public:
  // Lock states shown by any report, the legacy forms' included.
  void noteLocks(int modifierBits);
  // The key a report gives, if any: a modifier alone, a lock key or a key
  // the PC keyboard lacks gives none.
  std::optional<console::KeyPress> keyOf(const KeyReport& report);
  // From now on Caps Lock counts as on and Num Lock as off, each press
  // toggling: the states are the reported ones relative to those at this
  // call, so a lost or repeated report of a lock key cannot put them out of
  // step.
  void forceCapitals();

 private:
  bool capitals(int modifierBits) const;
  bool numLock(int modifierBits) const;
  std::optional<console::KeyPress> keypadKey(int position, int modifierBits) const;

  std::optional<int> lastLocks_;  // the lock bits as the latest report left them
  std::optional<int> locksAtCall_;
  bool forced_ = false;
};

}  // namespace terminal
