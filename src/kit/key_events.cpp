#include "kit/key_events.h"

#include <array>

#include "kit/cp437.h"

namespace kit {
namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;
using console::pcKey;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }

// Each keypad position's twin in the cursor block, 0 to 9 and the point.
constexpr std::array<PcKey, 11> KEYPAD_TWINS{PcKey::INSERT, PcKey::END,      PcKey::DOWN,  PcKey::PAGE_DOWN,
                                             PcKey::LEFT,   PcKey::KEYPAD_5, PcKey::RIGHT, PcKey::HOME,
                                             PcKey::UP,     PcKey::PAGE_UP,  PcKey::DELETE};

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letter a PC key types alone, for the letters' keys.
std::optional<char32_t> letterOf(PcKey key) {
  const auto& plain = pcKey(key).plain;
  if (!plain || plain->kind != KeyPress::Kind::Ordinary || !isLetter(plain->code)) return std::nullopt;
  return plain->code;
}

}  // namespace

std::optional<KeyPress> keypadKey(int position, bool numLock, bool shift, PcModifier held) {
  if (numLock != shift && held == PcModifier::NONE) {
    return ordinary(position == KEYPAD_POINT ? '.' : static_cast<std::uint8_t>('0' + position));
  }
  return pcKey(KEYPAD_TWINS[static_cast<std::size_t>(position)]).with(held);
}

bool KeyEvents::press(const PlacedPress& press, std::vector<KeyPress>& keys) {
  bool ctrl = press.ctrl;
  bool alt = press.alt;
  // AltGr and Ctrl+Alt type characters on many layouts: those presses are
  // left to the character they give.
  if (press.altGraph || (ctrl && alt)) ctrl = alt = false;
  const PcModifier modifier = alt ? PcModifier::ALT : ctrl ? PcModifier::CTRL : press.shift ? PcModifier::SHIFT
                                                                                        : PcModifier::NONE;
  if (press.keypad) {
    if (alt) {
      // Alt held, digits on the keypad: the code typed by number.
      if (*press.keypad != KEYPAD_POINT) altCode_ = (altCode_.value_or(0) * 10 + *press.keypad) % 1000;
      return true;
    }
    if (const auto key = keypadKey(*press.keypad, press.numLock, press.shift, ctrl ? PcModifier::CTRL : PcModifier::NONE)) {
      keys.push_back(*key);
    }
    return true;
  }
  if (!press.key) return ctrl || alt;
  if (modifier == PcModifier::CTRL) {
    if (const auto placeLetter = letterOf(*press.key)) {
      // The control character of the letter the key types on this layout.
      const char32_t letter = press.layoutLetter.value_or(*placeLetter);
      keys.push_back(*pcKey(*console::mainKeyOf(letter)).ctrl);
      return true;
    }
  }
  const auto& given = pcKey(*press.key).with(modifier);
  if (!given) return ctrl || alt;
  // A character a key types alone or with Shift is the layout's, typed.
  const bool typedKey = given->kind == KeyPress::Kind::Ordinary && given->code >= 32;
  if (typedKey && (modifier == PcModifier::NONE || modifier == PcModifier::SHIFT)) return false;
  keys.push_back(*given);
  return true;
}

void KeyEvents::altReleased(std::vector<KeyPress>& keys) {
  if (altCode_ && *altCode_ % 256 != 0) keys.push_back(ordinary(static_cast<std::uint8_t>(*altCode_ % 256)));
  altCode_.reset();
}

bool KeyEvents::typed(char32_t character, bool capital, std::vector<KeyPress>& keys) const {
  if (forced_ && isLetter(character)) character = capital ? (character & ~char32_t{0x20}) : (character | 0x20);
  const auto code = typedCode(character);
  if (!code) return false;
  keys.push_back(ordinary(*code));
  return true;
}

}  // namespace kit
