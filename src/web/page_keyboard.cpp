#include "web/page_keyboard.h"

#include <cstdint>
#include <string_view>

#include "console/pc_keys.h"
#include "kit/utf8.h"

namespace web {
namespace {

using console::KeyPress;
using console::PcKey;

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

// The keypad's keys with digits, by their positions.
struct KeypadPlace {
  std::string_view code;
  int position;
};

constexpr KeypadPlace KEYPAD_PLACES[] = {
    {"Numpad0", 0}, {"Numpad1", 1}, {"Numpad2", 2}, {"Numpad3", 3}, {"Numpad4", 4}, {"Numpad5", 5},
    {"Numpad6", 6}, {"Numpad7", 7}, {"Numpad8", 8}, {"Numpad9", 9}, {"NumpadDecimal", kit::KEYPAD_POINT},
};

std::optional<int> keypadPosition(std::string_view code) {
  for (const auto& entry : KEYPAD_PLACES) {
    if (entry.code == code) return entry.position;
  }
  return std::nullopt;
}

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
  events_.forceCapitals();
  capsAtForce_ = caps_;
  numAtForce_ = num_;
}

bool PageKeyboard::capsLock() const {
  if (!events_.capitalsForced()) return caps_.value_or(false);
  return !(caps_ && capsAtForce_ && *caps_ != *capsAtForce_);
}

bool PageKeyboard::numLock() const {
  if (!events_.capitalsForced()) return num_.value_or(false);
  return num_ && numAtForce_ && *num_ != *numAtForce_;
}

bool PageKeyboard::translate(const PageKey& key, std::vector<KeyPress>& keys) {
  // The lock keys' own events are not counted on (some systems send only
  // half of them): the states other keys report tell the locks.
  if (key.code == "CapsLock" || key.code == "NumLock") return false;
  caps_ = key.capsLock;
  num_ = key.numLock;
  if (events_.capitalsForced()) {
    // Keys before the forcing gave no state: the first one after does.
    if (!capsAtForce_) capsAtForce_ = caps_;
    if (!numAtForce_) numAtForce_ = num_;
  }
  if (!key.down) {
    if (key.code == "AltLeft" || key.code == "AltRight") events_.altReleased(keys);
    return false;
  }
  const auto character = typedCharacter(key.key);
  kit::PlacedPress press;
  press.key = placedKey(key.code);
  press.keypad = keypadPosition(key.code);
  if (character && isLetter(*character)) press.layoutLetter = *character | 0x20;
  press.shift = key.shift;
  press.ctrl = key.ctrl;
  press.alt = key.alt;
  press.altGraph = key.altGraph;
  press.numLock = numLock();
  if (events_.press(press, keys) || !character) return false;
  // The character the layout types; one that gives no key rings the bell.
  return !events_.typed(*character, capsLock() != key.shift, keys);
}

}  // namespace web
