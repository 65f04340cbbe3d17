#include "terminal/keyboard_protocol.h"

#include <array>

#include "kit/cp437.h"
#include "kit/key_events.h"

namespace terminal {

using kit::typedCode;
namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;
using console::pcKey;

constexpr int LOCK_BITS = CAPS_LOCK_BIT | NUM_LOCK_BIT;

// The protocol's codes for keys without text.
constexpr int CAPS_LOCK = 57358, SCROLL_LOCK = 57359, NUM_LOCK = 57360, PRINT_SCREEN = 57361, PAUSE = 57362;
constexpr int KP_0 = 57399, KP_9 = 57408, KP_DECIMAL = 57409, KP_DIVIDE = 57410, KP_MULTIPLY = 57411,
              KP_SUBTRACT = 57412, KP_ADD = 57413, KP_ENTER = 57414, KP_EQUAL = 57415, KP_SEPARATOR = 57416,
              KP_LEFT = 57417, KP_DELETE = 57426, KP_BEGIN = 57427;

constexpr int DECIMAL_POSITION = kit::KEYPAD_POINT;

// The position of a keypad key sent under its Num Lock off name, KP_LEFT
// to KP_BEGIN in the protocol's order.
constexpr std::array<int, 11> CURSOR_NAME_POSITIONS{4, 6, 8, 2, 9, 3, 7, 1, 0, DECIMAL_POSITION, 5};

KeyPress character(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }

std::optional<KeyPress> textKey(char32_t text) {
  const auto code = typedCode(text);
  if (!code) return std::nullopt;
  return character(*code);
}

bool isLetter(int code) { return code >= 'a' && code <= 'z'; }

}  // namespace

PcModifier pcModifierOf(int modifierBits) {
  if (modifierBits & CTRL_BIT) return PcModifier::CTRL;
  if (modifierBits & ALT_BIT) return PcModifier::ALT;
  if (modifierBits & SHIFT_BIT) return PcModifier::SHIFT;
  return PcModifier::NONE;
}

void ProtocolKeys::noteLocks(int modifierBits) {
  lastLocks_ = modifierBits & LOCK_BITS;
  if (forced_ && !locksAtCall_) locksAtCall_ = lastLocks_;
}

void ProtocolKeys::forceCapitals() {
  forced_ = true;
  locksAtCall_ = lastLocks_;
}

bool ProtocolKeys::capitals(int modifierBits) const {
  const bool on = (modifierBits & CAPS_LOCK_BIT) != 0;
  if (!forced_) return on;
  const bool onAtCall = (locksAtCall_.value_or(0) & CAPS_LOCK_BIT) != 0;
  return on == onAtCall;  // on at the call, off after one press...
}

bool ProtocolKeys::numLock(int modifierBits) const {
  const bool on = (modifierBits & NUM_LOCK_BIT) != 0;
  if (!forced_) return on;
  const bool onAtCall = (locksAtCall_.value_or(0) & NUM_LOCK_BIT) != 0;
  return on != onAtCall;  // off at the call, on after one press...
}

std::optional<KeyPress> ProtocolKeys::keypadKey(int position, int modifierBits) const {
  const PcModifier modifier = pcModifierOf(modifierBits);
  return kit::keypadKey(position, numLock(modifierBits), (modifierBits & SHIFT_BIT) != 0,
                        modifier == PcModifier::SHIFT ? PcModifier::NONE : modifier);
}

std::optional<KeyPress> ProtocolKeys::keyOf(const KeyReport& report) {
  const int bits = report.modifierBits;
  noteLocks(bits);
  const PcModifier modifier = pcModifierOf(bits);
  const int code = report.code;

  if (code == CAPS_LOCK || code == NUM_LOCK) {
    // The bits show the state before this press.
    lastLocks_ = (bits & LOCK_BITS) ^ (code == CAPS_LOCK ? CAPS_LOCK_BIT : NUM_LOCK_BIT);
    return std::nullopt;
  }
  if (code == SCROLL_LOCK) return pcKey(PcKey::SCROLL_LOCK).with(modifier);
  if (code == PAUSE) return pcKey(PcKey::PAUSE).with(modifier);
  if (code == PRINT_SCREEN) return pcKey(PcKey::PRINT_SCREEN).with(modifier);
  if (code >= KP_0 && code <= KP_9) return keypadKey(code - KP_0, bits);
  if (code == KP_DECIMAL) return keypadKey(DECIMAL_POSITION, bits);
  if (code >= KP_LEFT && code <= KP_BEGIN) {
    return keypadKey(CURSOR_NAME_POSITIONS[static_cast<std::size_t>(code - KP_LEFT)], bits);
  }
  switch (code) {
    case KP_DIVIDE: return pcKey(PcKey::KEYPAD_DIVIDE).with(modifier);
    case KP_MULTIPLY: return pcKey(PcKey::KEYPAD_MULTIPLY).with(modifier);
    case KP_SUBTRACT: return pcKey(PcKey::KEYPAD_MINUS).with(modifier);
    case KP_ADD: return pcKey(PcKey::KEYPAD_PLUS).with(modifier);
    case KP_ENTER: return pcKey(PcKey::KEYPAD_ENTER).with(modifier);
    case KP_EQUAL: return character('=');
    case KP_SEPARATOR: return character(',');
    case 9: return pcKey(PcKey::TAB).with(modifier);
    case 13: return pcKey(PcKey::ENTER).with(modifier);
    case 27: return pcKey(PcKey::ESC).with(modifier);
    case 127: return pcKey(PcKey::BACKSPACE).with(modifier);
    case 32: return pcKey(PcKey::SPACE).with(modifier);
    default: break;
  }
  // The rest of the keys the protocol names itself (the modifiers alone,
  // F13 and up, media keys) are none of the PC keyboard's.
  if (code >= FIRST_PROTOCOL_CODE && code <= LAST_PROTOCOL_CODE) return std::nullopt;

  if (modifier == PcModifier::CTRL || modifier == PcModifier::ALT) {
    const auto mainKey = console::mainKeyOf(static_cast<char32_t>(code));
    return mainKey ? pcKey(*mainKey).with(modifier) : std::nullopt;
  }
  if (isLetter(code)) {
    // The letter's case is the keyboard's, Shift inverting it.
    const bool capital = capitals(bits) != ((bits & SHIFT_BIT) != 0);
    return character(static_cast<std::uint8_t>(capital ? code - 'a' + 'A' : code));
  }
  // What the key types on the player's layout, if the terminal said.
  if (report.text != 0) return textKey(report.text);
  if (const auto mainKey = console::mainKeyOf(static_cast<char32_t>(code))) return pcKey(*mainKey).with(modifier);
  return textKey(static_cast<char32_t>(code));
}

}  // namespace terminal
