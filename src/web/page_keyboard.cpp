#include "web/page_keyboard.h"

#include <cstdint>
#include <string_view>

#include "platform/cp437.h"

namespace web {
namespace {

using console::KeyPress;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

// A key that gives an extended key, with its scan codes alone and with
// Shift, Ctrl and Alt; 0 where the combination gives nothing.
struct ExtendedKey {
  std::string_view code;
  std::uint8_t plain, shifted, ctrl, alt;
};

constexpr ExtendedKey EXTENDED_KEYS[] = {
    {"F1", 59, 84, 94, 104},      {"F2", 60, 85, 95, 105},        {"F3", 61, 86, 96, 106},
    {"F4", 62, 87, 97, 107},      {"F5", 63, 88, 98, 108},        {"F6", 64, 89, 99, 109},
    {"F7", 65, 90, 100, 110},     {"F8", 66, 91, 101, 111},       {"F9", 67, 92, 102, 112},
    {"F10", 68, 93, 103, 113},    {"F11", 133, 135, 137, 139},    {"F12", 134, 136, 138, 140},
    {"Home", 71, 71, 119, 151},   {"ArrowUp", 72, 72, 141, 152},  {"PageUp", 73, 73, 132, 153},
    {"ArrowLeft", 75, 75, 115, 155}, {"ArrowRight", 77, 77, 116, 157}, {"End", 79, 79, 117, 159},
    {"ArrowDown", 80, 80, 145, 160}, {"PageDown", 81, 81, 118, 161}, {"Insert", 82, 82, 146, 162},
    {"Delete", 83, 83, 147, 163},
};

// The keypad's digit keys without Num Lock: the cursor block's twins (5 has
// a scan code of its own and gives a key only with Ctrl).
struct KeypadKey {
  std::string_view code;
  char digit;
  std::string_view twin;
};

constexpr KeypadKey KEYPAD_KEYS[] = {
    {"Numpad7", '7', "Home"},  {"Numpad8", '8', "ArrowUp"},   {"Numpad9", '9', "PageUp"},
    {"Numpad4", '4', "ArrowLeft"}, {"Numpad5", '5', ""},      {"Numpad6", '6', "ArrowRight"},
    {"Numpad1", '1', "End"},   {"Numpad2", '2', "ArrowDown"}, {"Numpad3", '3', "PageDown"},
    {"Numpad0", '0', "Insert"}, {"NumpadDecimal", '.', "Delete"},
};
constexpr std::uint8_t CTRL_KEYPAD_5 = 143;

// The keypad's operators with Ctrl and with Alt (alone they are typed
// characters).
struct KeypadOperator {
  std::string_view code;
  std::uint8_t ctrl, alt;
};

constexpr KeypadOperator KEYPAD_OPERATORS[] = {
    {"NumpadDivide", 149, 164},
    {"NumpadMultiply", 150, 55},
    {"NumpadSubtract", 142, 74},
    {"NumpadAdd", 144, 78},
};
constexpr std::uint8_t ALT_KEYPAD_ENTER = 166;

// PC scan codes of the main block's keys by their place, for Alt with a
// letter or a punctuation key.
struct MainKey {
  std::string_view code;
  std::uint8_t scan;
};

constexpr MainKey MAIN_KEYS[] = {
    {"KeyQ", 16}, {"KeyW", 17}, {"KeyE", 18}, {"KeyR", 19}, {"KeyT", 20}, {"KeyY", 21},
    {"KeyU", 22}, {"KeyI", 23}, {"KeyO", 24}, {"KeyP", 25}, {"BracketLeft", 26}, {"BracketRight", 27},
    {"KeyA", 30}, {"KeyS", 31}, {"KeyD", 32}, {"KeyF", 33}, {"KeyG", 34}, {"KeyH", 35},
    {"KeyJ", 36}, {"KeyK", 37}, {"KeyL", 38}, {"Semicolon", 39}, {"Quote", 40}, {"Backquote", 41},
    {"Backslash", 43}, {"KeyZ", 44}, {"KeyX", 45}, {"KeyC", 46}, {"KeyV", 47}, {"KeyB", 48},
    {"KeyN", 49}, {"KeyM", 50}, {"Comma", 51}, {"Period", 52}, {"Slash", 53},
    // Alt with the top row 1..9, 0, - and = has scan codes of its own.
    {"Digit1", 120}, {"Digit2", 121}, {"Digit3", 122}, {"Digit4", 123}, {"Digit5", 124},
    {"Digit6", 125}, {"Digit7", 126}, {"Digit8", 127}, {"Digit9", 128}, {"Digit0", 129},
    {"Minus", 130}, {"Equal", 131},
};

// Ctrl with a key that is no letter: the control characters of the keys
// they are named after, and Ctrl+2 as the extended key 3 (the character 0).
std::optional<KeyPress> ctrlPunctuation(std::string_view code) {
  if (code == "BracketLeft") return ordinary(27);
  if (code == "Backslash") return ordinary(28);
  if (code == "BracketRight") return ordinary(29);
  if (code == "Digit6") return ordinary(30);
  if (code == "Minus") return ordinary(31);
  if (code == "Digit2") return extended(3);
  return std::nullopt;
}

std::optional<KeyPress> extendedKey(std::string_view code, bool shift, bool ctrl, bool alt) {
  for (const auto& entry : EXTENDED_KEYS) {
    if (entry.code != code) continue;
    return extended(alt ? entry.alt : ctrl ? entry.ctrl : shift ? entry.shifted : entry.plain);
  }
  return std::nullopt;
}

// The one character a key types, or nothing for a named key ("Enter",
// "Dead", "Shift").
std::optional<char32_t> typedCharacter(std::string_view key) {
  std::size_t at = 0;
  const auto character = platform::decodeUtf8(key, at);
  if (!character || at != key.size()) return std::nullopt;
  return character;
}

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void PageKeyboard::forceCapitals() {
  forced_ = true;
  capsAtForce_ = caps_;
  numAtForce_ = num_;
}

bool PageKeyboard::capsLock() const {
  if (!forced_) return caps_.value_or(false);
  return !(caps_ && capsAtForce_ && *caps_ != *capsAtForce_);
}

bool PageKeyboard::numLock() const {
  if (!forced_) return num_.value_or(false);
  return num_ && numAtForce_ && *num_ != *numAtForce_;
}

void PageKeyboard::translate(const PageKey& key, std::vector<KeyPress>& keys) {
  // The lock keys' own events are not counted on (some systems send only
  // half of them): the states other keys report tell the locks.
  if (key.code == "CapsLock" || key.code == "NumLock") return;
  caps_ = key.capsLock;
  num_ = key.numLock;
  if (forced_) {
    // Keys before the forcing gave no state: the first one after does.
    if (!capsAtForce_) capsAtForce_ = caps_;
    if (!numAtForce_) numAtForce_ = num_;
  }
  if (key.down) {
    keyDown(key, keys);
    return;
  }
  if (key.code != "AltLeft" && key.code != "AltRight") return;
  if (altCode_ && *altCode_ % 256 != 0) keys.push_back(ordinary(static_cast<std::uint8_t>(*altCode_ % 256)));
  altCode_.reset();
}

void PageKeyboard::keyDown(const PageKey& key, std::vector<KeyPress>& keys) {
  const std::string_view code = key.code;
  const bool shift = key.shift;
  bool ctrl = key.ctrl;
  bool alt = key.alt;
  // AltGr and Ctrl+Alt type characters on many layouts: those presses are
  // left to the character they give.
  if (key.altGraph || (ctrl && alt)) ctrl = alt = false;
  const auto give = [&keys](KeyPress k) { keys.push_back(k); };

  if (code == "Pause" || code == "ScrollLock") {
    if (ctrl) give(KeyPress{KeyPress::Kind::Break, 0});
    return;
  }
  if (code == "PrintScreen") {
    if (ctrl) give(extended(114));
    return;
  }
  if (code == "Enter" || code == "NumpadEnter") {
    give(alt ? extended(code == "Enter" ? 28 : ALT_KEYPAD_ENTER) : ordinary(ctrl ? 10 : 13));
    return;
  }
  if (code == "Backspace") {
    give(alt ? extended(14) : ordinary(ctrl ? 127 : 8));
    return;
  }
  if (code == "Tab") {
    give(alt ? extended(165) : ctrl ? extended(148) : shift ? extended(15) : ordinary(9));
    return;
  }
  if (code == "Escape") {
    give(alt ? extended(1) : ordinary(27));
    return;
  }
  if (code == "Space" && (ctrl || alt)) {
    give(ordinary(32));
    return;
  }

  for (const auto& pad : KEYPAD_KEYS) {
    if (pad.code != code) continue;
    if (alt) {
      // Alt held, digits on the keypad: the code typed by number.
      if (pad.digit != '.') altCode_ = (altCode_.value_or(0) * 10 + (pad.digit - '0')) % 1000;
      return;
    }
    // Shift turns the keypad the other way, as on a PC.
    if (numLock() != shift && !ctrl) {
      give(ordinary(static_cast<std::uint8_t>(pad.digit)));
    } else if (pad.twin.empty()) {
      if (ctrl) give(extended(CTRL_KEYPAD_5));
    } else {
      give(*extendedKey(pad.twin, false, ctrl, false));
    }
    return;
  }
  for (const auto& op : KEYPAD_OPERATORS) {
    if (op.code != code || !(ctrl || alt)) continue;
    give(extended(alt ? op.alt : op.ctrl));
    return;
  }
  if (const auto found = extendedKey(code, shift, ctrl, alt)) {
    give(*found);
    return;
  }

  const auto character = typedCharacter(key.key);
  if (ctrl) {
    if (code.size() == 4 && code.substr(0, 3) == "Key") {
      // The control character of the letter the key types on this layout.
      const char32_t letter = character && isLetter(*character) ? (*character | 0x20) : char32_t(code[3] | 0x20);
      give(ordinary(static_cast<std::uint8_t>(letter - 'a' + 1)));
    } else if (const auto found = ctrlPunctuation(code)) {
      give(*found);
    }
    return;
  }
  if (alt) {
    for (const auto& main : MAIN_KEYS) {
      if (main.code == code) give(extended(main.scan));
    }
    return;
  }
  if (!character) return;
  char32_t typed = *character;
  if (forced_ && isLetter(typed)) {
    const bool capital = capsLock() != shift;
    typed = capital ? (typed & ~char32_t{0x20}) : (typed | 0x20);
  }
  if (const auto cp437 = platform::unicodeToCp437(typed); cp437 && *cp437 != 0) give(ordinary(*cp437));
}

}  // namespace web
