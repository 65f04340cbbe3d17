// The page's keys: KeyboardEvent's places and characters to the console's
// keys, and the capitals forced from the lock states the browser reports.
#include "web/page_keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_page.h"

namespace {

using console::KeyPress;
using web::PageKey;
using web_test::keyDown;

// The same number means different keys in the two kinds: 71 is a capital G as an ordinary key and
// Home as an extended one, so comparisons need the kind as well as the code.
KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t code) { return {KeyPress::Kind::Extended, code}; }
const KeyPress BREAK{KeyPress::Kind::Break, 0};

// All four flags are overwritten, so leaving out numLock turns it off even if the key had it on.
// Caps Lock, AltGr and down stay as they were in the key passed in, which is a copy.
PageKey with(PageKey key, bool shift, bool ctrl, bool alt, bool numLock = false) {
  key.shift = shift;
  key.ctrl = ctrl;
  key.alt = alt;
  key.numLock = numLock;
  return key;
}

// A new list for each call shows what this one event gave. The result that tells of a refused
// character is dropped here; the refusal test calls the keyboard directly to see it.
std::vector<KeyPress> translate(web::PageKeyboard& keyboard, const PageKey& key) {
  std::vector<KeyPress> keys;
  keyboard.translate(key, keys);
  return keys;
}

TEST(PageKeyboard, KeysGiveTheKeysOfTheirPlacesAndTypedCharacters) {
  struct Case {
    const char* name;
    PageKey key;
    std::vector<KeyPress> keys;
  };
  // AltGr is set by hand because the helper above does not touch it.
  PageKey altGraph = keyDown("KeyQ", "@");
  altGraph.altGraph = true;
  // Plain typing and Ctrl go by the character the layout gives, Alt by the key's place: the Q
  // place typing an a gives 1 with Ctrl, the first letter of the alphabet, while the X place gives
  // 45 with Alt. Shift reverses Num Lock on the keypad, so 7 with both is Home, 71.
  const Case kCases[] = {
      {"a letter", keyDown("KeyA", "a"), {ordinary('a')}},
      {"a capital with Shift", with(keyDown("KeyA", "A"), true, false, false), {ordinary('A')}},
      {"the layout's character, not the place's", keyDown("Digit2", "\xc3\xa9"), {ordinary(130)}},
      {"a character code page 437 lacks", keyDown("KeyE", "\xe2\x82\xac"), {}},
      {"a control character", keyDown("KeyG", "\x07"), {}},
      // Glyphs of control codes typed as text are no control keys: a typed
      // heart is not Ctrl+C, a typed left arrow not Esc.
      {"a typed heart", keyDown("KeyZ", "\xe2\x99\xa5"), {}},
      {"a typed left arrow", keyDown("KeyZ", "\xe2\x86\x90"), {}},
      {"a typed house", keyDown("KeyZ", "\xe2\x8c\x82"), {}},
      {"a dead key", keyDown("BracketLeft", "Dead"), {}},
      {"Shift alone", keyDown("ShiftLeft", "Shift"), {}},
      {"space", keyDown("Space", " "), {ordinary(' ')}},
      {"Enter", keyDown("Enter", "Enter"), {ordinary(13)}},
      {"Ctrl+Enter", with(keyDown("Enter", "Enter"), false, true, false), {ordinary(10)}},
      {"Alt+Enter", with(keyDown("Enter", "Enter"), false, false, true), {extended(28)}},
      {"Backspace", keyDown("Backspace", "Backspace"), {ordinary(8)}},
      {"Tab", keyDown("Tab", "Tab"), {ordinary(9)}},
      {"Shift+Tab", with(keyDown("Tab", "Tab"), true, false, false), {extended(15)}},
      {"Esc", keyDown("Escape", "Escape"), {ordinary(27)}},
      {"F1", keyDown("F1", "F1"), {extended(59)}},
      {"Shift+F1", with(keyDown("F1", "F1"), true, false, false), {extended(84)}},
      {"Alt+F12", with(keyDown("F12", "F12"), false, false, true), {extended(140)}},
      {"Up", keyDown("ArrowUp", "ArrowUp"), {extended(72)}},
      {"Ctrl+Left", with(keyDown("ArrowLeft", "ArrowLeft"), false, true, false), {extended(115)}},
      {"Ctrl+A", with(keyDown("KeyA", "a"), false, true, false), {ordinary(1)}},
      {"Ctrl with the letter of the layout", with(keyDown("KeyQ", "a"), false, true, false), {ordinary(1)}},
      {"Alt+X by its place", with(keyDown("KeyX", "x"), false, false, true), {extended(45)}},
      {"AltGr types its character", altGraph, {ordinary('@')}},
      {"Ctrl+Pause", with(keyDown("Pause", "Pause"), false, true, false), {BREAK}},
      {"Ctrl+Scroll Lock", with(keyDown("ScrollLock", "ScrollLock"), false, true, false), {BREAK}},
      {"Pause alone", keyDown("Pause", "Pause"), {}},
      {"keypad 7 with Num Lock", with(keyDown("Numpad7", "7"), false, false, false, true), {ordinary('7')}},
      {"keypad 7 without", keyDown("Numpad7", "Home"), {extended(71)}},
      {"Shift turns the keypad round", with(keyDown("Numpad7", "Home"), true, false, false, true), {extended(71)}},
      {"keypad Enter with Alt", with(keyDown("NumpadEnter", "Enter"), false, false, true), {extended(166)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The keyboard remembers lock states and digits typed with Alt, so a new one per case keeps an
    // earlier case from changing the result.
    web::PageKeyboard keyboard;
    EXPECT_EQ(translate(keyboard, c.key), c.keys);
  }
}

// A character typed that gives no key is refused, for the host's bell; a
// key that types nothing (a dead key, a modifier) is not.
TEST(PageKeyboard, ACharacterThatGivesNoKeyIsRefused) {
  PageKey euro = keyDown("KeyE", "\xe2\x82\xac");
  euro.altGraph = true;
  // Refusal depends on a character having been typed and lost. The emoji comes with an empty place
  // and is still refused, by its text alone. The euro sign is refused with AltGr but not with
  // Ctrl, which types no character.
  const struct {
    const char* name;
    PageKey key;
    bool refused;
  } kCases[] = {
      {"the euro sign with AltGr", euro, true},
      {"an emoji", keyDown("", "\xf0\x9f\x98\x80"), true},
      {"a full-width letter", keyDown("KeyA", "\xef\xbd\x81"), true},
      {"a typed heart", keyDown("KeyZ", "\xe2\x99\xa5"), true},
      {"a glyph of code page 437", keyDown("Digit2", "\xc3\xa9"), false},
      {"a letter", keyDown("KeyA", "a"), false},
      {"a dead key", keyDown("BracketLeft", "Dead"), false},
      {"Shift alone", keyDown("ShiftLeft", "Shift"), false},
      {"Ctrl with a key", with(keyDown("KeyE", "\xe2\x82\xac"), false, true, false), false},
  };
  for (const auto& c : kCases) {
    web::PageKeyboard keyboard;
    std::vector<KeyPress> keys;
    // The list is there because the call needs one; the cases above check what goes into it, this
    // one checks the answer alone.
    EXPECT_EQ(keyboard.translate(c.key, keys), c.refused) << c.name;
  }
}

TEST(PageKeyboard, AltWithKeypadDigitsTypesTheCodeOnRelease) {
  web::PageKeyboard keyboard;
  // The digits build a decimal code, 1 then 13 then 130, and give no key while Alt is held. The
  // text "x" shows that they are read from the key's place.
  for (const char* digit : {"Numpad1", "Numpad3", "Numpad0"}) {
    EXPECT_TRUE(translate(keyboard, with(keyDown(digit, "x"), false, false, true)).empty());
  }
  PageKey release = keyDown("AltLeft", "Alt");
  // The helper makes a key going down, so the release has to be marked. It is the release of Alt
  // that sends the code gathered so far.
  release.down = false;
  EXPECT_EQ(translate(keyboard, release), (std::vector<KeyPress>{ordinary(130)}));
}

// From the call on, letters are capitals without Shift, and each change of
// Caps Lock the browser reports toggles that, whatever the lock was at the
// call: the key before the call (the title's) gives the lock's state then.
TEST(PageKeyboard, ForcedCapitalsFollowTheLocksRelativeToTheirStateAtTheCall) {
  // The keys are what this one event must give, with the state left by the steps before it; the
  // steps of a case cannot be reordered.
  struct Step {
    PageKey key;
    std::vector<KeyPress> keys;
  };
  struct Case {
    const char* name;
    bool capsAtTitle, numAtTitle;
    std::vector<Step> steps;
  };
  // A letter is a capital when the reported Caps Lock equals its state at the call, and Shift
  // reverses that. With the lock on at the call, B reported with it on stays B, and reported with
  // it off becomes b. Num Lock is taken as off at the call in the same way: still on gives Home,
  // 71, and a change to off gives the digit 7.
  const Case kCases[] = {
      {"lock off at the call",
       false,
       false,
       {{keyDown("KeyA", "a", false), {ordinary('A')}},
        {with(keyDown("KeyA", "A", false), true, false, false), {ordinary('a')}},
        // The player pressed Caps Lock: its own event is not needed.
        {keyDown("KeyA", "A", true), {ordinary('a')}}}},
      {"lock on at the call",
       true,
       false,
       {{keyDown("KeyA", "A", true), {ordinary('A')}},
        {keyDown("CapsLock", "CapsLock", false), {}},
        {keyDown("KeyB", "B", true), {ordinary('B')}},
        {keyDown("KeyB", "b", false), {ordinary('b')}}}},
      {"Num Lock on at the call counts as off",
       false,
       true,
       {{with(keyDown("Numpad7", "7"), false, false, false, true), {extended(71)}},
        {with(keyDown("Numpad7", "Home"), false, false, false, false), {ordinary('7')}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    web::PageKeyboard keyboard;
    // The title's key comes before the call, so its flags tell the keyboard how both locks stand
    // when capitals are forced.
    PageKey title = keyDown("Space", " ", c.capsAtTitle);
    title.numLock = c.numAtTitle;
    EXPECT_EQ(translate(keyboard, title), (std::vector<KeyPress>{ordinary(' ')}));
    keyboard.forceCapitals();
    // Right after the call the keyboard reports capitals on and Num Lock off, whatever the title's
    // key said.
    EXPECT_TRUE(keyboard.capsLock());
    EXPECT_FALSE(keyboard.numLock());
    for (const Step& step : c.steps) {
      PageKey key = step.key;
      // Steps are written without Num Lock, so it is set to its state at the title; otherwise a
      // letter could look like a press of Num Lock. The keypad steps carry their own state, since
      // that change is what they test.
      if (key.code != "Numpad7") key.numLock = c.numAtTitle;
      EXPECT_EQ(translate(keyboard, key), step.keys) << key.code << " " << key.key;
    }
  }
}

TEST(PageKeyboard, WithoutAKeyBeforeTheCallTheFirstKeyAfterGivesTheLockState) {
  web::PageKeyboard keyboard;
  keyboard.forceCapitals();
  // The lock is unknown at the call, so the first key's state, on, is taken as the starting one
  // and gives A. Had the lock been assumed off, this key would count as a change and give a.
  EXPECT_EQ(translate(keyboard, keyDown("KeyA", "A", true)), (std::vector<KeyPress>{ordinary('A')}));
  // The lock is now reported off, a change from the state just learnt, so the forced capitals are
  // toggled away.
  EXPECT_EQ(translate(keyboard, keyDown("KeyA", "a", false)), (std::vector<KeyPress>{ordinary('a')}));
}

}  // namespace
