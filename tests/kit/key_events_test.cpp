// The rules of key presses that the window and the page share, fed as the
// hosts feed them: a press with its PC key or keypad position, its
// modifiers and the letter of the player's layout.
#include "kit/key_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;
using kit::KeyEvents;
using kit::PlacedPress;

// Two kinds of key press: an ordinary one carries a character code, an extended one a scan code.
// The same number means different keys in each, such as ordinary 65 for A and extended 72 for Up.
KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

PlacedPress key(PcKey pc) {
  PlacedPress press;
  press.key = pc;
  return press;
}

// Describes a press by its place on the keypad and leaves the PC key unset, since what it gives
// depends on Num Lock and the modifiers.
PlacedPress keypad(int position, bool numLock) {
  PlacedPress press;
  press.keypad = position;
  press.numLock = numLock;
  return press;
}

// Takes the press by value, so the calls nest and each case starts from an unmodified press.
template <class Change>
PlacedPress with(PlacedPress press, Change change) {
  change(press);
  return press;
}

// Each case feeds one press to a fresh KeyEvents. A press that is dealt with returns true, even
// when it yields no key; false leaves it to the character the layout types, and then no key may
// have been added.
TEST(KeyEvents, APressGivesItsKeyOrIsLeftToTheCharacterItTypes) {
  const auto shift = [](PlacedPress& p) { p.shift = true; };
  const auto ctrl = [](PlacedPress& p) { p.ctrl = true; };
  const auto alt = [](PlacedPress& p) { p.alt = true; };
  const auto altGraph = [](PlacedPress& p) { p.altGraph = true; };
  // Ctrl and Alt together, like AltGr, are how some layouts type characters, so such a press must
  // not become a Ctrl or Alt key.
  const auto ctrlAlt = [](PlacedPress& p) { p.ctrl = p.alt = true; };
  const struct {
    const char* name;
    PlacedPress press;
    // True with an empty key list means the press is swallowed: Ctrl+1 gives no key and must not
    // type a 1 either.
    bool done;
    std::vector<KeyPress> keys;
  } kCases[] = {
      {"a letter alone: its character", key(PcKey::A), false, {}},
      {"a letter with Shift", with(key(PcKey::A), shift), false, {}},
      {"Enter", key(PcKey::ENTER), true, {ordinary(13)}},
      {"Up", key(PcKey::UP), true, {extended(72)}},
      {"Ctrl+Up", with(key(PcKey::UP), ctrl), true, {extended(141)}},
      {"Alt+A", with(key(PcKey::A), alt), true, {extended(30)}},
      {"Ctrl+A", with(key(PcKey::A), ctrl), true, {ordinary(1)}},
      {"Ctrl on the A place of a layout typing q", with(key(PcKey::A), [](PlacedPress& p) {
         // Ctrl follows the letter the layout types and not the place of the key: q is the 17th
         // letter, hence code 17, where the A place alone would give 1.
         p.ctrl = true;
         p.layoutLetter = U'q';
       }), true, {ordinary(17)}},
      {"AltGr with a letter: the character it types", with(with(key(PcKey::Q), altGraph), ctrl), false, {}},
      {"Ctrl+Alt with a letter: the character it types", with(key(PcKey::Q), ctrlAlt), false, {}},
      {"Ctrl with a key that has no Ctrl form: nothing, and no character", with(key(PcKey::DIGIT_1), ctrl), true, {}},
      {"a place no PC key has, alone", PlacedPress{}, false, {}},
      {"a place no PC key has, with Alt", with(PlacedPress{}, alt), true, {}},
      {"keypad 7 with Num Lock", keypad(7, true), true, {ordinary('7')}},
      {"keypad 7 without Num Lock: Home", keypad(7, false), true, {extended(71)}},
      {"keypad 7 with Num Lock and Shift: Home", with(keypad(7, true), shift), true, {extended(71)}},
      {"keypad 7 without Num Lock, with Shift: 7", with(keypad(7, false), shift), true, {ordinary('7')}},
      {"keypad 7 with Num Lock and Ctrl: Ctrl+Home", with(keypad(7, true), ctrl), true, {extended(119)}},
      {"the keypad's point with Num Lock", keypad(kit::KEYPAD_POINT, true), true, {ordinary('.')}},
      {"the keypad's point without: Delete", keypad(kit::KEYPAD_POINT, false), true, {extended(83)}},
      {"keypad 5 without Num Lock: no key", keypad(5, false), true, {}},
      {"keypad 3 with Alt: a digit of a code, no key yet", with(keypad(3, true), alt), true, {}},
  };
  for (const auto& c : kCases) {
    KeyEvents events;
    std::vector<KeyPress> keys;
    EXPECT_EQ(events.press(c.press, keys), c.done) << c.name;
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// Digits typed on the keypad with Alt held build up a character code, and nothing comes out until
// Alt is released. The last three digits count, taken modulo 256: 1, 2, 3, 4 gives 234, and 2, 5,
// 6 gives 0, which types nothing.
TEST(KeyEvents, AltWithDigitsOnTheKeypadTypesTheCodeOnRelease) {
  const struct {
    std::vector<int> digits;
    std::vector<KeyPress> keys;
  } kCases[] = {
      {{1, 3, 0}, {ordinary(130)}},
      {{6, 5}, {ordinary('A')}},
      {{3, 2, 1}, {ordinary(65)}},       // 321 is 65 past 256
      {{1, 2, 3, 4}, {ordinary(234)}},   // the last three digits
      {{2, 5, 6}, {}},                   // code 0: none
      {{}, {}},
  };
  for (const auto& c : kCases) {
    KeyEvents events;
    std::vector<KeyPress> keys;
    for (int digit : c.digits) {
      PlacedPress press = keypad(digit, true);
      press.alt = true;
      events.press(press, keys);
      // The keypad's point pressed between the digits must neither end the code nor add to it: 3,
      // 2, point, 1 still gives 321 and so 65.
      if (digit == 2) events.press(with(keypad(kit::KEYPAD_POINT, true), [](PlacedPress& p) { p.alt = true; }), keys);
    }
    EXPECT_TRUE(keys.empty());
    events.altReleased(keys);
    EXPECT_EQ(keys, c.keys) << c.digits.size() << " digits";
    keys.clear();
    // A second release finds no digits left, so the code is not typed again.
    events.altReleased(keys);
    EXPECT_TRUE(keys.empty()) << "one code a release";
  }
}

TEST(KeyEvents, ForcedCapitalsSetALettersCaseAndOtherCharactersPass) {
  KeyEvents events;
  std::vector<KeyPress> keys;
  EXPECT_TRUE(events.typed(U'a', true, keys));
  EXPECT_TRUE(events.typed(U'B', false, keys));
  // Until this call the flag passed to typed() has no effect on the letters. From here on it alone
  // decides their case: 'a' with true becomes 'A', and 'B' with false becomes 'b'.
  events.forceCapitals();
  EXPECT_TRUE(events.typed(U'a', true, keys));
  EXPECT_TRUE(events.typed(U'B', false, keys));
  EXPECT_TRUE(events.typed(U'1', true, keys));
  EXPECT_TRUE(events.typed(U'\u00e9', true, keys)) << "code page 437 has it, and it is no letter of a to z";
  EXPECT_EQ(keys, (std::vector<KeyPress>{ordinary('a'), ordinary('B'), ordinary('A'), ordinary('b'), ordinary('1'),
                                         ordinary(130)}));
  keys.clear();
  // False means that the character gave no key, and the list stays empty.
  EXPECT_FALSE(events.typed(U'\u20ac', true, keys)) << "the euro sign: no code";
  EXPECT_FALSE(events.typed(U'\u0003', true, keys)) << "a control key's code";
  EXPECT_TRUE(keys.empty());
}

TEST(KeyEvents, TheKeypadRuleIsOneForEveryReader) {
  // Num Lock, Shift turning it, and Ctrl or Alt taking the twin.
  EXPECT_EQ(kit::keypadKey(8, true, false, PcModifier::NONE), ordinary('8'));
  // The digit comes out when just one of Num Lock and Shift is on; with both or neither it is the
  // key's other meaning, here Up.
  EXPECT_EQ(kit::keypadKey(8, true, true, PcModifier::NONE), extended(72));
  EXPECT_EQ(kit::keypadKey(8, false, true, PcModifier::NONE), ordinary('8'));
  EXPECT_EQ(kit::keypadKey(8, true, false, PcModifier::CTRL), extended(141));
  // The rule itself gives Alt+Up; gathering Alt digits into a code is the work of KeyEvents, which
  // gives no key at that point.
  EXPECT_EQ(kit::keypadKey(8, true, false, PcModifier::ALT), extended(152));
  EXPECT_EQ(kit::keypadKey(0, false, false, PcModifier::NONE), extended(82));
}

}  // namespace
