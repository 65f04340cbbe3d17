#include "platform/window_keys.h"

#include <SDL_keyboard.h>

#include "platform/cp437.h"

namespace platform {
namespace {

using console::KeyPress;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

// An extended key and its scan codes alone and with each modifier.
struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t plain, shifted, ctrl, alt;
};

constexpr ExtendedKey EXTENDED_KEYS[] = {
    {SDLK_F1, 59, 84, 94, 104},     {SDLK_F2, 60, 85, 95, 105},     {SDLK_F3, 61, 86, 96, 106},
    {SDLK_F4, 62, 87, 97, 107},     {SDLK_F5, 63, 88, 98, 108},     {SDLK_F6, 64, 89, 99, 109},
    {SDLK_F7, 65, 90, 100, 110},    {SDLK_F8, 66, 91, 101, 111},    {SDLK_F9, 67, 92, 102, 112},
    {SDLK_F10, 68, 93, 103, 113},   {SDLK_F11, 133, 135, 137, 139}, {SDLK_F12, 134, 136, 138, 140},
    {SDLK_HOME, 71, 71, 119, 151},  {SDLK_UP, 72, 72, 141, 152},    {SDLK_PAGEUP, 73, 73, 132, 153},
    {SDLK_LEFT, 75, 75, 115, 155},  {SDLK_RIGHT, 77, 77, 116, 157}, {SDLK_END, 79, 79, 117, 159},
    {SDLK_DOWN, 80, 80, 145, 160},  {SDLK_PAGEDOWN, 81, 81, 118, 161},
    {SDLK_INSERT, 82, 82, 146, 162}, {SDLK_DELETE, 83, 83, 147, 163},
};

// With Num Lock off the keypad is the cursor block's twin.
struct KeypadTwin {
  SDL_Keycode keypad;
  SDL_Keycode twin;
};

constexpr KeypadTwin KEYPAD_TWINS[] = {
    {SDLK_KP_7, SDLK_HOME}, {SDLK_KP_8, SDLK_UP},    {SDLK_KP_9, SDLK_PAGEUP}, {SDLK_KP_4, SDLK_LEFT},
    {SDLK_KP_6, SDLK_RIGHT}, {SDLK_KP_1, SDLK_END},  {SDLK_KP_2, SDLK_DOWN},   {SDLK_KP_3, SDLK_PAGEDOWN},
    {SDLK_KP_0, SDLK_INSERT}, {SDLK_KP_PERIOD, SDLK_DELETE},
};

// PC scan codes of the letter keys, a to z.
constexpr std::uint8_t LETTER_SCANS[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt with the top row 1..9, 0, - and = gives scan codes 120..131.
std::optional<std::uint8_t> altTopRowScan(SDL_Keycode key) {
  if (key >= SDLK_1 && key <= SDLK_9) return static_cast<std::uint8_t>(120 + (key - SDLK_1));
  if (key == SDLK_0) return 129;
  if (key == SDLK_MINUS) return 130;
  if (key == SDLK_EQUALS) return 131;
  return std::nullopt;
}

std::optional<KeyPress> extendedKey(SDL_Keycode key, bool shift, bool ctrl, bool alt) {
  for (const auto& entry : EXTENDED_KEYS) {
    if (entry.key != key) continue;
    return extended(alt ? entry.alt : ctrl ? entry.ctrl : shift ? entry.shifted : entry.plain);
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyPress> keyFromKeyDown(SDL_Keycode key, std::uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // AltGr (reported as the mode key) and Ctrl+Alt type characters on many
  // layouts: those keys are left to the text they give.
  bool alt = (modifiers & KMOD_ALT) != 0;
  if ((modifiers & KMOD_MODE) != 0 || (ctrl && alt)) ctrl = alt = false;

  if (key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD && (modifiers & KMOD_NUM) == 0) {
    for (const auto& pair : KEYPAD_TWINS) {
      if (pair.keypad == key) return extendedKey(pair.twin, shift, ctrl, alt);
    }
    return std::nullopt;  // keypad 5 gives nothing without Num Lock
  }
  if (auto found = extendedKey(key, shift, ctrl, alt)) return found;

  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return ordinary(ctrl ? 10 : 13);
    case SDLK_BACKSPACE:
      return ordinary(ctrl ? 127 : 8);
    case SDLK_TAB:
      return shift ? extended(15) : ordinary(9);
    case SDLK_ESCAPE:
      return ordinary(27);
    case SDLK_PAUSE:
      if (ctrl) return KeyPress{KeyPress::Kind::Break, 0};
      return std::nullopt;
    default:
      break;
  }

  if (key >= SDLK_a && key <= SDLK_z) {
    if (ctrl) return ordinary(static_cast<std::uint8_t>(key - SDLK_a + 1));
    if (alt) return extended(LETTER_SCANS[key - SDLK_a]);
    return std::nullopt;
  }
  if (ctrl) {
    if (key == SDLK_LEFTBRACKET) return ordinary(27);
    if (key == SDLK_BACKSLASH) return ordinary(28);
    if (key == SDLK_RIGHTBRACKET) return ordinary(29);
  }
  if (alt) {
    if (auto scan = altTopRowScan(key)) return extended(*scan);
  }
  return std::nullopt;
}

std::vector<KeyPress> keysFromText(std::string_view utf8) {
  std::vector<KeyPress> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    char32_t character = 0;
    if (lead < 0x80) {
      length = 1;
      character = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2;
      character = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      character = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      character = lead & 0x07;
    }
    bool whole = length > 0 && i + length <= utf8.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xc0) != 0x80) {
        whole = false;
      } else {
        character = (character << 6) | (next & 0x3f);
      }
    }
    if (!whole) {
      ++i;  // skip one byte of a broken sequence and look again
      continue;
    }
    i += length;
    if (const auto code = unicodeToCp437(character); code && *code != 0) keys.push_back(ordinary(*code));
  }
  return keys;
}

}  // namespace platform
