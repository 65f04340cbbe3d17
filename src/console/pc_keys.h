// The keys of a PC keyboard and what each gives alone and with Shift, Ctrl
// or Alt: a character, the scan code of an extended key, or the break key.
// This is the console's one table of those codes. A host keeps its own
// names for keys (escape sequences, window system key codes, a browser's
// key names), maps them onto PcKey, and takes the key a press gives from
// here, e.g. pcKey(PcKey::UP).ctrl for Ctrl+Up.
#pragma once

#include <optional>

#include "console/host.h"

namespace console {

enum class PcKey : std::uint8_t {
  ESC,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PRINT_SCREEN, SCROLL_LOCK, PAUSE,
  // The main block, row by row.
  GRAVE, DIGIT_1, DIGIT_2, DIGIT_3, DIGIT_4, DIGIT_5, DIGIT_6, DIGIT_7, DIGIT_8, DIGIT_9, DIGIT_0, MINUS, EQUALS,
  BACKSPACE,
  TAB, Q, W, E, R, T, Y, U, I, O, P, LEFT_BRACKET, RIGHT_BRACKET, BACKSLASH,
  A, S, D, F, G, H, J, K, L, SEMICOLON, APOSTROPHE, ENTER,
  Z, X, C, V, B, N, M, COMMA, PERIOD, SLASH,
  SPACE,
  // The cursor block.
  INSERT, HOME, PAGE_UP, DELETE, END, PAGE_DOWN, UP, LEFT, DOWN, RIGHT,
  // The keypad keys that differ from their twins elsewhere (its digits
  // without Num Lock are the cursor block's keys).
  KEYPAD_DIVIDE, KEYPAD_MULTIPLY, KEYPAD_MINUS, KEYPAD_PLUS, KEYPAD_ENTER, KEYPAD_5,
};
inline constexpr int PC_KEY_COUNT = static_cast<int>(PcKey::KEYPAD_5) + 1;

// The one modifier a PC key press is read with. A host whose keyboard holds
// several at once decides first which one counts.
enum class PcModifier : std::uint8_t { NONE, SHIFT, CTRL, ALT };

// What a key gives alone and with each modifier; nothing where the
// combination gives no key. The main block's keys give their characters of
// a US layout alone and with Shift.
struct PcKeyForms {
  std::optional<KeyPress> plain, shift, ctrl, alt;

  const std::optional<KeyPress>& with(PcModifier modifier) const {
    switch (modifier) {
      case PcModifier::SHIFT: return shift;
      case PcModifier::CTRL: return ctrl;
      case PcModifier::ALT: return alt;
      case PcModifier::NONE: break;
    }
    return plain;
  }
};

const PcKeyForms& pcKey(PcKey key);

// The function key F`number`, 1..12.
PcKey functionKey(int number);

// The main block's key that types `character` on a US layout, alone or with
// Shift (a space, a letter of either case, a digit or a punctuation mark);
// nothing for any other character. Alt with a character is that key's Alt
// form.
std::optional<PcKey> mainKeyOf(char32_t character);

}  // namespace console
