// The keyboard of a web page: KeyboardEvent's key places (`code`) and
// typed characters (`key`) turned into the keys the console knows by the
// kit's rules of key presses (kit/key_events.h). Once capitals
// are forced, the game's Caps Lock and Num Lock follow the lock states the
// browser reports with every key, taken relative to those of the last key
// before: pressing Caps Lock toggles whatever the lock was before.
#pragma once

#include <optional>
#include <vector>

#include "console/host.h"
#include "kit/key_events.h"
#include "web/page.h"

namespace web {

class PageKeyboard {
 public:
  // Appends the keys a key event gives: none, one, or (releasing Alt after
  // digits typed on the keypad) the character of that number. True when
  // the key typed a character that gives no key (one code page 437 lacks):
  // the host rings its bell for it.
  bool translate(const PageKey& key, std::vector<console::KeyPress>& keys);

  // Caps Lock on and Num Lock off from now on, whatever the system's locks
  // are; each change of a lock the browser reports toggles them.
  void forceCapitals();
  bool capsLock() const;
  bool numLock() const;

 private:
  kit::KeyEvents events_;
  // The locks reported with the last key, and with the last key before the
  // capitals were forced (unknown until a key comes).
  std::optional<bool> caps_, num_;
  std::optional<bool> capsAtForce_, numAtForce_;
};

}  // namespace web
