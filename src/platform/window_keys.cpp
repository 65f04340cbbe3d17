#include "platform/window_keys.h"

#include "platform/cp437.h"

namespace platform {
namespace {

using console::KeyPress;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

// A key that gives an extended key, with its scan codes alone and with
// Shift, Ctrl and Alt; 0 where the combination gives nothing.
struct ExtendedKey {
  SDL_Scancode key;
  std::uint8_t plain, shifted, ctrl, alt;
};

constexpr ExtendedKey EXTENDED_KEYS[] = {
    {SDL_SCANCODE_F1, 59, 84, 94, 104},      {SDL_SCANCODE_F2, 60, 85, 95, 105},
    {SDL_SCANCODE_F3, 61, 86, 96, 106},      {SDL_SCANCODE_F4, 62, 87, 97, 107},
    {SDL_SCANCODE_F5, 63, 88, 98, 108},      {SDL_SCANCODE_F6, 64, 89, 99, 109},
    {SDL_SCANCODE_F7, 65, 90, 100, 110},     {SDL_SCANCODE_F8, 66, 91, 101, 111},
    {SDL_SCANCODE_F9, 67, 92, 102, 112},     {SDL_SCANCODE_F10, 68, 93, 103, 113},
    {SDL_SCANCODE_F11, 133, 135, 137, 139},  {SDL_SCANCODE_F12, 134, 136, 138, 140},
    {SDL_SCANCODE_HOME, 71, 71, 119, 151},   {SDL_SCANCODE_UP, 72, 72, 141, 152},
    {SDL_SCANCODE_PAGEUP, 73, 73, 132, 153}, {SDL_SCANCODE_LEFT, 75, 75, 115, 155},
    {SDL_SCANCODE_RIGHT, 77, 77, 116, 157},  {SDL_SCANCODE_END, 79, 79, 117, 159},
    {SDL_SCANCODE_DOWN, 80, 80, 145, 160},   {SDL_SCANCODE_PAGEDOWN, 81, 81, 118, 161},
    {SDL_SCANCODE_INSERT, 82, 82, 146, 162}, {SDL_SCANCODE_DELETE, 83, 83, 147, 163},
};

// The keypad's digit keys without Num Lock: the cursor block's twins (5 has
// a scan code of its own and gives a key only with Ctrl).
struct KeypadKey {
  SDL_Scancode key;
  char digit;
  SDL_Scancode twin;
};

constexpr KeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_7, '7', SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_8, '8', SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, '9', SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_4, '4', SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_5, '5', SDL_SCANCODE_UNKNOWN}, {SDL_SCANCODE_KP_6, '6', SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_KP_1, '1', SDL_SCANCODE_END},    {SDL_SCANCODE_KP_2, '2', SDL_SCANCODE_DOWN},
    {SDL_SCANCODE_KP_3, '3', SDL_SCANCODE_PAGEDOWN}, {SDL_SCANCODE_KP_0, '0', SDL_SCANCODE_INSERT},
    {SDL_SCANCODE_KP_PERIOD, '.', SDL_SCANCODE_DELETE},
};
constexpr std::uint8_t CTRL_KEYPAD_5 = 143;

// The keypad's operators with Ctrl and with Alt (alone they come as text).
struct KeypadOperator {
  SDL_Scancode key;
  std::uint8_t ctrl, alt;
};

constexpr KeypadOperator KEYPAD_OPERATORS[] = {
    {SDL_SCANCODE_KP_DIVIDE, 149, 164},
    {SDL_SCANCODE_KP_MULTIPLY, 150, 55},
    {SDL_SCANCODE_KP_MINUS, 142, 74},
    {SDL_SCANCODE_KP_PLUS, 144, 78},
};
constexpr std::uint8_t ALT_KEYPAD_ENTER = 166;

// PC scan codes of the main block's keys by their place (SDL's scancodes
// are places too), for Alt with a letter or a punctuation key.
struct MainKey {
  SDL_Scancode key;
  std::uint8_t scan;
};

constexpr MainKey MAIN_KEYS[] = {
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53},
    // Alt with the top row 1..9, 0, - and = has scan codes of its own.
    {SDL_SCANCODE_1, 120}, {SDL_SCANCODE_2, 121}, {SDL_SCANCODE_3, 122}, {SDL_SCANCODE_4, 123},
    {SDL_SCANCODE_5, 124}, {SDL_SCANCODE_6, 125}, {SDL_SCANCODE_7, 126}, {SDL_SCANCODE_8, 127},
    {SDL_SCANCODE_9, 128}, {SDL_SCANCODE_0, 129}, {SDL_SCANCODE_MINUS, 130}, {SDL_SCANCODE_EQUALS, 131},
};

// Ctrl with a key that is no letter: the control characters of the keys
// they are named after, and Ctrl+2 as the extended key 3 (the character 0).
std::optional<KeyPress> ctrlPunctuation(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_LEFTBRACKET: return ordinary(27);
    case SDL_SCANCODE_BACKSLASH: return ordinary(28);
    case SDL_SCANCODE_RIGHTBRACKET: return ordinary(29);
    case SDL_SCANCODE_6: return ordinary(30);
    case SDL_SCANCODE_MINUS: return ordinary(31);
    case SDL_SCANCODE_2: return extended(3);
    default: return std::nullopt;
  }
}

std::optional<KeyPress> extendedKey(SDL_Scancode key, bool shift, bool ctrl, bool alt) {
  for (const auto& entry : EXTENDED_KEYS) {
    if (entry.key != key) continue;
    return extended(alt ? entry.alt : ctrl ? entry.ctrl : shift ? entry.shifted : entry.plain);
  }
  return std::nullopt;
}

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
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_SCROLLLOCK:
      if (ctrl) give(KeyPress{KeyPress::Kind::Break, 0});
      return;
    case SDL_SCANCODE_PRINTSCREEN:
      if (ctrl) give(extended(114));
      return;
    case SDL_SCANCODE_RETURN:
      give(alt ? extended(28) : ordinary(ctrl ? 10 : 13));
      return;
    case SDL_SCANCODE_KP_ENTER:
      give(alt ? extended(ALT_KEYPAD_ENTER) : ordinary(ctrl ? 10 : 13));
      return;
    case SDL_SCANCODE_BACKSPACE:
      give(alt ? extended(14) : ordinary(ctrl ? 127 : 8));
      return;
    case SDL_SCANCODE_TAB:
      give(alt ? extended(165) : ctrl ? extended(148) : shift ? extended(15) : ordinary(9));
      return;
    case SDL_SCANCODE_ESCAPE:
      give(alt ? extended(1) : ordinary(27));
      return;
    case SDL_SCANCODE_SPACE:
      if (ctrl || alt) give(ordinary(32));
      return;
    default:
      break;
  }

  for (const auto& pad : KEYPAD_KEYS) {
    if (pad.key != key) continue;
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
    } else if (pad.twin == SDL_SCANCODE_UNKNOWN) {
      if (ctrl) give(extended(CTRL_KEYPAD_5));
      dropText_ = true;
    } else {
      give(*extendedKey(pad.twin, false, ctrl, false));
    }
    return;
  }
  for (const auto& op : KEYPAD_OPERATORS) {
    if (op.key != key) continue;
    if (alt) give(extended(op.alt));
    if (ctrl) give(extended(op.ctrl));
    return;
  }
  if (const auto found = extendedKey(key, shift, ctrl, alt)) {
    give(*found);
    return;
  }

  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z && ctrl) {
    // The control character of the letter the key types on this layout.
    const SDL_Keycode letter = keysym.sym >= SDLK_a && keysym.sym <= SDLK_z
                                   ? keysym.sym
                                   : static_cast<SDL_Keycode>(SDLK_a + (key - SDL_SCANCODE_A));
    give(ordinary(static_cast<std::uint8_t>(letter - SDLK_a + 1)));
    return;
  }
  if (ctrl) {
    if (const auto found = ctrlPunctuation(key)) give(*found);
    return;
  }
  if (alt) {
    for (const auto& main : MAIN_KEYS) {
      if (main.key == key) give(extended(main.scan));
    }
  }
}

void WindowKeyboard::keyUp(const SDL_Keysym& keysym, std::vector<KeyPress>& keys) {
  dropText_ = false;
  if (keysym.scancode != SDL_SCANCODE_LALT && keysym.scancode != SDL_SCANCODE_RALT) return;
  if (altCode_ && *altCode_ % 256 != 0) keys.push_back(ordinary(static_cast<std::uint8_t>(*altCode_ % 256)));
  altCode_.reset();
}

void WindowKeyboard::text(std::string_view utf8, std::vector<KeyPress>& keys) {
  if (dropText_) {
    dropText_ = false;
    return;
  }
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto decoded = decodeUtf8(utf8, at);
    if (!decoded) continue;
    char32_t character = *decoded;
    if (forced_ && isLetter(character)) {
      const bool capital = capsLock_ != shift_;
      character = capital ? (character & ~char32_t{0x20}) : (character | 0x20);
    }
    // Codes below 32 and 127 are keys of their own (Ctrl+C, Esc, Enter,
    // Backspace): a typed glyph of theirs gives no key, as in the terminal.
    if (const auto code = unicodeToCp437(character); code && *code >= 32 && *code != 127) {
      keys.push_back(ordinary(*code));
    }
  }
}

}  // namespace platform
