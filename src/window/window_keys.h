// The keyboard of a window: SDL's key presses (by scancode, the key's place
// on the keyboard) and typed text turned into the keys the console knows by
// the kit's rules of key presses (kit/key_events.h). It keeps the lock state
// that forcing capitals sets, following the player's presses of Caps Lock
// and Num Lock from then on.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "kit/key_events.h"

namespace window {

class WindowKeyboard {
 public:
  // A key press (`repeat`: the key held down). Appends the key it gives by
  // itself: Enter, Backspace, Tab, Esc, Ctrl and Alt combinations, the break
  // key (Ctrl with Pause or Scroll Lock), the keypad and the extended keys.
  // A key whose character comes as typed text instead (letters, digits,
  // punctuation) appends nothing here. Either way, any text SDL sends for a
  // press that gave a key, or for a press with Ctrl or Alt, is dropped.
  void keyDown(const SDL_Keysym& key, bool repeat, std::vector<console::KeyPress>& keys);
  // A key released: releasing Alt after digits on the keypad gives the
  // character of that number.
  void keyUp(const SDL_Keysym& key, std::vector<console::KeyPress>& keys);
  // Typed text (UTF-8) as ordinary keys, one per character; characters that
  // code page 437 lacks, and those whose code is below 32 or 127 (the
  // control keys' codes), give none. Once capitals
  // are forced, a letter's case follows Shift and the tracked Caps Lock.
  // True when a character gave no key: the window rings its bell for it.
  bool text(std::string_view utf8, std::vector<console::KeyPress>& keys);
  // The text of the press in progress is no key (the window took the press
  // for itself).
  void dropText() { dropText_ = true; }

  // Caps Lock on and Num Lock off from now on, whatever the system's lock
  // lights say; the player's presses of either toggle it.
  void forceCapitals();

 private:
  kit::KeyEvents events_;
  bool capsLock_ = false;
  bool numLock_ = false;
  bool shift_ = false;      // Shift was held at the last key press
  bool dropText_ = false;   // the last key press's text is no key
};

}  // namespace window
