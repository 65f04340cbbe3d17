#include "web/page_keyboard.h"

#include <cstdint>
#include <string_view>

#include "console/pc_keys.h"
#include "kit/cp437.h"
#include "kit/utf8.h"

namespace web {
namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;
using console::mainKeyOf;
using console::pcKey;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }

// KeyboardEvent.code names a key by its place on the keyboard, as a PC's
// scan codes do: the place's key on a PC keyboard.
struct PlacedKey {
  std::string_view code;
  PcKey key;
};

constexpr PlacedKey PLACED_KEYS[] = {
    {"Escape", PcKey::ESC},
    {"F1", PcKey::F1}, {"F2", PcKey::F2}, {"F3", PcKey::F3}, {"F4", PcKey::F4}, {"F5", PcKey::F5},
    {"F6", PcKey::F6}, {"F7", PcKey::F7}, {"F8", PcKey::F8}, {"F9", PcKey::F9}, {"F10", PcKey::F10},
    {"F11", PcKey::F11}, {"F12", PcKey::F12},
    {"PrintScreen", PcKey::PRINT_SCREEN}, {"ScrollLock", PcKey::SCROLL_LOCK}, {"Pause", PcKey::PAUSE},
    {"Backquote", PcKey::GRAVE}, {"Digit1", PcKey::DIGIT_1}, {"Digit2", PcKey::DIGIT_2}, {"Digit3", PcKey::DIGIT_3},
    {"Digit4", PcKey::DIGIT_4}, {"Digit5", PcKey::DIGIT_5}, {"Digit6", PcKey::DIGIT_6}, {"Digit7", PcKey::DIGIT_7},
    {"Digit8", PcKey::DIGIT_8}, {"Digit9", PcKey::DIGIT_9}, {"Digit0", PcKey::DIGIT_0}, {"Minus", PcKey::MINUS},
    {"Equal", PcKey::EQUALS}, {"Backspace", PcKey::BACKSPACE},
    {"Tab", PcKey::TAB}, {"KeyQ", PcKey::Q}, {"KeyW", PcKey::W}, {"KeyE", PcKey::E}, {"KeyR", PcKey::R},
    {"KeyT", PcKey::T}, {"KeyY", PcKey::Y}, {"KeyU", PcKey::U}, {"KeyI", PcKey::I}, {"KeyO", PcKey::O},
    {"KeyP", PcKey::P}, {"BracketLeft", PcKey::LEFT_BRACKET}, {"BracketRight", PcKey::RIGHT_BRACKET},
    {"Backslash", PcKey::BACKSLASH},
    {"KeyA", PcKey::A}, {"KeyS", PcKey::S}, {"KeyD", PcKey::D}, {"KeyF", PcKey::F}, {"KeyG", PcKey::G},
    {"KeyH", PcKey::H}, {"KeyJ", PcKey::J}, {"KeyK", PcKey::K}, {"KeyL", PcKey::L}, {"Semicolon", PcKey::SEMICOLON},
    {"Quote", PcKey::APOSTROPHE}, {"Enter", PcKey::ENTER},
    {"KeyZ", PcKey::Z}, {"KeyX", PcKey::X}, {"KeyC", PcKey::C}, {"KeyV", PcKey::V}, {"KeyB", PcKey::B},
    {"KeyN", PcKey::N}, {"KeyM", PcKey::M}, {"Comma", PcKey::COMMA}, {"Period", PcKey::PERIOD},
    {"Slash", PcKey::SLASH},
    {"Space", PcKey::SPACE},
    {"Insert", PcKey::INSERT}, {"Home", PcKey::HOME}, {"PageUp", PcKey::PAGE_UP}, {"Delete", PcKey::DELETE},
    {"End", PcKey::END}, {"PageDown", PcKey::PAGE_DOWN}, {"ArrowUp", PcKey::UP}, {"ArrowLeft", PcKey::LEFT},
    {"ArrowDown", PcKey::DOWN}, {"ArrowRight", PcKey::RIGHT},
    {"NumpadDivide", PcKey::KEYPAD_DIVIDE}, {"NumpadMultiply", PcKey::KEYPAD_MULTIPLY},
    {"NumpadSubtract", PcKey::KEYPAD_MINUS}, {"NumpadAdd", PcKey::KEYPAD_PLUS}, {"NumpadEnter", PcKey::KEYPAD_ENTER},
};

std::optional<PcKey> placedKey(std::string_view code) {
  for (const auto& entry : PLACED_KEYS) {
    if (entry.code == code) return entry.key;
  }
  return std::nullopt;
}

// The keypad's digit keys without Num Lock: the cursor block's twins (5 has
// a key of its own, which gives a key only with Ctrl).
struct KeypadKey {
  std::string_view code;
  char digit;
  PcKey twin;
};

constexpr KeypadKey KEYPAD_KEYS[] = {
    {"Numpad7", '7', PcKey::HOME},     {"Numpad8", '8', PcKey::UP},   {"Numpad9", '9', PcKey::PAGE_UP},
    {"Numpad4", '4', PcKey::LEFT},     {"Numpad5", '5', PcKey::KEYPAD_5}, {"Numpad6", '6', PcKey::RIGHT},
    {"Numpad1", '1', PcKey::END},      {"Numpad2", '2', PcKey::DOWN}, {"Numpad3", '3', PcKey::PAGE_DOWN},
    {"Numpad0", '0', PcKey::INSERT},   {"NumpadDecimal", '.', PcKey::DELETE},
};

// The one character a key types, or nothing for a named key ("Enter",
// "Dead", "Shift").
std::optional<char32_t> typedCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const kit::Utf8Decoded decoded = kit::decodeUtf8(key, 0);
  if (!decoded.character || decoded.length != key.size()) return std::nullopt;
  return decoded.character;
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

bool PageKeyboard::translate(const PageKey& key, std::vector<KeyPress>& keys) {
  // The lock keys' own events are not counted on (some systems send only
  // half of them): the states other keys report tell the locks.
  if (key.code == "CapsLock" || key.code == "NumLock") return false;
  caps_ = key.capsLock;
  num_ = key.numLock;
  if (forced_) {
    // Keys before the forcing gave no state: the first one after does.
    if (!capsAtForce_) capsAtForce_ = caps_;
    if (!numAtForce_) numAtForce_ = num_;
  }
  if (key.down) return keyDown(key, keys);
  if (key.code != "AltLeft" && key.code != "AltRight") return false;
  if (altCode_ && *altCode_ % 256 != 0) keys.push_back(ordinary(static_cast<std::uint8_t>(*altCode_ % 256)));
  altCode_.reset();
  return false;
}

bool PageKeyboard::keyDown(const PageKey& key, std::vector<KeyPress>& keys) {
  const std::string_view code = key.code;
  const bool shift = key.shift;
  bool ctrl = key.ctrl;
  bool alt = key.alt;
  // AltGr and Ctrl+Alt type characters on many layouts: those presses are
  // left to the character they give.
  if (key.altGraph || (ctrl && alt)) ctrl = alt = false;
  // The one modifier the key is read with.
  const PcModifier modifier = alt ? PcModifier::ALT : ctrl ? PcModifier::CTRL : shift ? PcModifier::SHIFT
                                                                                  : PcModifier::NONE;
  const auto character = typedCharacter(key.key);

  for (const auto& pad : KEYPAD_KEYS) {
    if (pad.code != code) continue;
    if (alt) {
      // Alt held, digits on the keypad: the code typed by number.
      if (pad.digit != '.') altCode_ = (altCode_.value_or(0) * 10 + (pad.digit - '0')) % 1000;
      return false;
    }
    // Shift turns the keypad the other way, as on a PC.
    if (numLock() != shift && !ctrl) {
      keys.push_back(ordinary(static_cast<std::uint8_t>(pad.digit)));
    } else if (const auto& twin = pcKey(pad.twin).with(ctrl ? PcModifier::CTRL : PcModifier::NONE)) {
      keys.push_back(*twin);
    }
    return false;
  }

  const std::optional<PcKey> placed = placedKey(code);
  if (placed && modifier == PcModifier::CTRL && code.size() == 4 && code.substr(0, 3) == "Key") {
    // The control character of the letter the key types on this layout.
    const char32_t letter = character && isLetter(*character) ? (*character | 0x20) : char32_t(code[3] | 0x20);
    keys.push_back(*pcKey(*mainKeyOf(letter)).ctrl);
    return false;
  }
  if (placed) {
    if (const auto& given = pcKey(*placed).with(modifier)) {
      // A character a key types alone or with Shift is taken from the
      // layout's own character below.
      const bool typed = given->kind == KeyPress::Kind::Ordinary && given->code >= 32;
      if (!typed || modifier == PcModifier::CTRL || modifier == PcModifier::ALT) {
        keys.push_back(*given);
        return false;
      }
    } else if (modifier == PcModifier::CTRL || modifier == PcModifier::ALT) {
      return false;
    }
  }
  if (!character || modifier == PcModifier::CTRL || modifier == PcModifier::ALT) return false;
  char32_t typed = *character;
  if (forced_ && isLetter(typed)) {
    const bool capital = capsLock() != shift;
    typed = capital ? (typed & ~char32_t{0x20}) : (typed | 0x20);
  }
  const auto typedCode = kit::typedCode(typed);
  if (!typedCode) return true;
  keys.push_back(ordinary(*typedCode));
  return false;
}

}  // namespace web
