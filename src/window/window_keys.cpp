#include "window/window_keys.h"

#include "console/pc_keys.h"
#include "kit/cp437.h"
#include "kit/utf8.h"

namespace window {

using kit::Utf8Decoded;
using kit::decodeUtf8;
using kit::typedCode;
namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;
using console::mainKeyOf;
using console::pcKey;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }

// SDL's scancodes name a key by its place on the keyboard, as a PC's scan
// codes do: the place's key on a PC keyboard.
struct PlacedKey {
  SDL_Scancode place;
  PcKey key;
};

constexpr PlacedKey PLACED_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::ESC},
    {SDL_SCANCODE_F1, PcKey::F1}, {SDL_SCANCODE_F2, PcKey::F2}, {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4}, {SDL_SCANCODE_F5, PcKey::F5}, {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7}, {SDL_SCANCODE_F8, PcKey::F8}, {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10}, {SDL_SCANCODE_F11, PcKey::F11}, {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_PRINTSCREEN, PcKey::PRINT_SCREEN}, {SDL_SCANCODE_SCROLLLOCK, PcKey::SCROLL_LOCK},
    {SDL_SCANCODE_PAUSE, PcKey::PAUSE},
    {SDL_SCANCODE_GRAVE, PcKey::GRAVE}, {SDL_SCANCODE_1, PcKey::DIGIT_1}, {SDL_SCANCODE_2, PcKey::DIGIT_2},
    {SDL_SCANCODE_3, PcKey::DIGIT_3}, {SDL_SCANCODE_4, PcKey::DIGIT_4}, {SDL_SCANCODE_5, PcKey::DIGIT_5},
    {SDL_SCANCODE_6, PcKey::DIGIT_6}, {SDL_SCANCODE_7, PcKey::DIGIT_7}, {SDL_SCANCODE_8, PcKey::DIGIT_8},
    {SDL_SCANCODE_9, PcKey::DIGIT_9}, {SDL_SCANCODE_0, PcKey::DIGIT_0}, {SDL_SCANCODE_MINUS, PcKey::MINUS},
    {SDL_SCANCODE_EQUALS, PcKey::EQUALS}, {SDL_SCANCODE_BACKSPACE, PcKey::BACKSPACE},
    {SDL_SCANCODE_TAB, PcKey::TAB}, {SDL_SCANCODE_Q, PcKey::Q}, {SDL_SCANCODE_W, PcKey::W}, {SDL_SCANCODE_E, PcKey::E},
    {SDL_SCANCODE_R, PcKey::R}, {SDL_SCANCODE_T, PcKey::T}, {SDL_SCANCODE_Y, PcKey::Y}, {SDL_SCANCODE_U, PcKey::U},
    {SDL_SCANCODE_I, PcKey::I}, {SDL_SCANCODE_O, PcKey::O}, {SDL_SCANCODE_P, PcKey::P},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::LEFT_BRACKET}, {SDL_SCANCODE_RIGHTBRACKET, PcKey::RIGHT_BRACKET},
    {SDL_SCANCODE_BACKSLASH, PcKey::BACKSLASH},
    {SDL_SCANCODE_A, PcKey::A}, {SDL_SCANCODE_S, PcKey::S}, {SDL_SCANCODE_D, PcKey::D}, {SDL_SCANCODE_F, PcKey::F},
    {SDL_SCANCODE_G, PcKey::G}, {SDL_SCANCODE_H, PcKey::H}, {SDL_SCANCODE_J, PcKey::J}, {SDL_SCANCODE_K, PcKey::K},
    {SDL_SCANCODE_L, PcKey::L}, {SDL_SCANCODE_SEMICOLON, PcKey::SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, PcKey::APOSTROPHE}, {SDL_SCANCODE_RETURN, PcKey::ENTER},
    {SDL_SCANCODE_Z, PcKey::Z}, {SDL_SCANCODE_X, PcKey::X}, {SDL_SCANCODE_C, PcKey::C}, {SDL_SCANCODE_V, PcKey::V},
    {SDL_SCANCODE_B, PcKey::B}, {SDL_SCANCODE_N, PcKey::N}, {SDL_SCANCODE_M, PcKey::M},
    {SDL_SCANCODE_COMMA, PcKey::COMMA}, {SDL_SCANCODE_PERIOD, PcKey::PERIOD}, {SDL_SCANCODE_SLASH, PcKey::SLASH},
    {SDL_SCANCODE_SPACE, PcKey::SPACE},
    {SDL_SCANCODE_INSERT, PcKey::INSERT}, {SDL_SCANCODE_HOME, PcKey::HOME}, {SDL_SCANCODE_PAGEUP, PcKey::PAGE_UP},
    {SDL_SCANCODE_DELETE, PcKey::DELETE}, {SDL_SCANCODE_END, PcKey::END}, {SDL_SCANCODE_PAGEDOWN, PcKey::PAGE_DOWN},
    {SDL_SCANCODE_UP, PcKey::UP}, {SDL_SCANCODE_LEFT, PcKey::LEFT}, {SDL_SCANCODE_DOWN, PcKey::DOWN},
    {SDL_SCANCODE_RIGHT, PcKey::RIGHT},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KEYPAD_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, PcKey::KEYPAD_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, PcKey::KEYPAD_MINUS}, {SDL_SCANCODE_KP_PLUS, PcKey::KEYPAD_PLUS},
    {SDL_SCANCODE_KP_ENTER, PcKey::KEYPAD_ENTER},
};

std::optional<PcKey> placedKey(SDL_Scancode place) {
  for (const auto& entry : PLACED_KEYS) {
    if (entry.place == place) return entry.key;
  }
  return std::nullopt;
}

// The keypad's digit keys without Num Lock: the cursor block's twins (5 has
// a key of its own, which gives a key only with Ctrl).
struct KeypadKey {
  SDL_Scancode place;
  char digit;
  PcKey twin;
};

constexpr KeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_7, '7', PcKey::HOME},   {SDL_SCANCODE_KP_8, '8', PcKey::UP},
    {SDL_SCANCODE_KP_9, '9', PcKey::PAGE_UP}, {SDL_SCANCODE_KP_4, '4', PcKey::LEFT},
    {SDL_SCANCODE_KP_5, '5', PcKey::KEYPAD_5}, {SDL_SCANCODE_KP_6, '6', PcKey::RIGHT},
    {SDL_SCANCODE_KP_1, '1', PcKey::END},    {SDL_SCANCODE_KP_2, '2', PcKey::DOWN},
    {SDL_SCANCODE_KP_3, '3', PcKey::PAGE_DOWN}, {SDL_SCANCODE_KP_0, '0', PcKey::INSERT},
    {SDL_SCANCODE_KP_PERIOD, '.', PcKey::DELETE},
};

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void WindowKeyboard::forceCapitals() {
  forced_ = true;
  capsLock_ = true;
  numLock_ = false;
}

void WindowKeyboard::keyDown(const SDL_Keysym& keysym, bool repeat, std::vector<KeyPress>& keys) {
  const SDL_Scancode key = keysym.scancode;
  const std::uint16_t modifiers = keysym.mod;
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  bool ctrl = (modifiers & KMOD_CTRL) != 0;
  bool alt = (modifiers & KMOD_ALT) != 0;
  // AltGr (the mode key) and Ctrl+Alt type characters on many layouts:
  // those presses are left to the text they give.
  if ((modifiers & KMOD_MODE) != 0 || (ctrl && alt)) ctrl = alt = false;
  shift_ = shift;
  dropText_ = ctrl || alt;

  const auto give = [&](KeyPress k) {
    keys.push_back(k);
    dropText_ = true;
  };

  switch (key) {
    case SDL_SCANCODE_CAPSLOCK:
      if (forced_ && !repeat) capsLock_ = !capsLock_;
      return;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      if (forced_ && !repeat) numLock_ = !numLock_;
      return;
    default:
      break;
  }
  // The one modifier the key is read with; Alt first, as the combinations
  // of two are left to the text they give.
  const PcModifier modifier = alt ? PcModifier::ALT : ctrl ? PcModifier::CTRL : shift ? PcModifier::SHIFT
                                                                                  : PcModifier::NONE;

  for (const auto& pad : KEYPAD_KEYS) {
    if (pad.place != key) continue;
    if (alt) {
      // Alt held, digits on the keypad: the code typed by number.
      if (pad.digit != '.') altCode_ = (altCode_.value_or(0) * 10 + (pad.digit - '0')) % 1000;
      dropText_ = true;
      return;
    }
    const bool numLock = forced_ ? numLock_ : (modifiers & KMOD_NUM) != 0;
    // Shift turns the keypad the other way, as on a PC.
    if (numLock != shift && !ctrl) {
      give(ordinary(static_cast<std::uint8_t>(pad.digit)));
    } else if (const auto& twin = pcKey(pad.twin).with(ctrl ? PcModifier::CTRL : PcModifier::NONE)) {
      give(*twin);
    } else {
      dropText_ = true;
    }
    return;
  }

  const std::optional<PcKey> placed = placedKey(key);
  if (!placed) return;
  if (modifier == PcModifier::CTRL && key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    // The control character of the letter the key types on this layout.
    const char letter = keysym.sym >= SDLK_a && keysym.sym <= SDLK_z ? static_cast<char>(keysym.sym)
                                                                      : static_cast<char>('a' + (key - SDL_SCANCODE_A));
    give(*pcKey(*mainKeyOf(letter)).ctrl);
    return;
  }
  const auto& given = pcKey(*placed).with(modifier);
  if (!given) return;
  // A character a key types alone or with Shift comes as text instead.
  const bool typed = given->kind == KeyPress::Kind::Ordinary && given->code >= 32;
  if (typed && (modifier == PcModifier::NONE || modifier == PcModifier::SHIFT)) return;
  give(*given);
}

void WindowKeyboard::keyUp(const SDL_Keysym& keysym, std::vector<KeyPress>& keys) {
  dropText_ = false;
  if (keysym.scancode != SDL_SCANCODE_LALT && keysym.scancode != SDL_SCANCODE_RALT) return;
  if (altCode_ && *altCode_ % 256 != 0) keys.push_back(ordinary(static_cast<std::uint8_t>(*altCode_ % 256)));
  altCode_.reset();
}

bool WindowKeyboard::text(std::string_view utf8, std::vector<KeyPress>& keys) {
  if (dropText_) {
    dropText_ = false;
    return false;
  }
  bool refused = false;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const Utf8Decoded decoded = decodeUtf8(utf8, at);
    at += decoded.length;
    if (!decoded.character) continue;
    char32_t character = *decoded.character;
    if (forced_ && isLetter(character)) {
      const bool capital = capsLock_ != shift_;
      character = capital ? (character & ~char32_t{0x20}) : (character | 0x20);
    }
    if (const auto code = typedCode(character)) {
      keys.push_back(ordinary(*code));
    } else {
      refused = true;
    }
  }
  return refused;
}

}  // namespace window
