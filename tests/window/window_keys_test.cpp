// The window's keyboard as the game sees it: SDL key presses and typed text
// (as SDL sends them) go through the window's keyboard and the console's
// Keyboard, and come out as the key texts of pollKey.
#include "window/window_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/keyboard.h"

namespace {

using console::KeyPress;

// One thing the keyboard does: a key goes down (with the text SDL sends
// for it, if any) and comes up again.
struct Press {
  SDL_Scancode key;
  std::uint16_t modifiers = KMOD_NONE;
  const char* text = nullptr;  // what SDL types for it, with the system's lock state
};

// Only letters get a sym: SDL_SCANCODE_C lies 2 past A, which gives SDLK_c. For other keys it
// stays 0, so the scancode alone tells them apart.
SDL_Keysym keysym(SDL_Scancode key, std::uint16_t modifiers) {
  SDL_Keysym k{};
  k.scancode = key;
  // The US layout: a letter key types its letter.
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) k.sym = SDLK_a + (key - SDL_SCANCODE_A);
  k.mod = modifiers;
  return k;
}

// The window's keyboard behind a key source, as the window holds it.
class PressedKeys : public console::KeySource, public console::Waiter {
 public:
  // Plays one press in SDL's order: key down, then the text, then key up. What the three calls
  // give is gathered in one list and joined to the queue in that order. A null text means that no
  // text event comes at all, which differs from an empty one.
  void press(const Press& p) {
    const SDL_Keysym k = keysym(p.key, p.modifiers);
    std::vector<KeyPress> keys;
    keyboard.keyDown(k, false, keys);
    if (p.text) keyboard.text(p.text, keys);
    keyboard.keyUp(k, keys);
    queue.insert(queue.end(), keys.begin(), keys.end());
  }
  // Alt held down over several presses (Alt with keypad digits).
  void holdAlt(const std::vector<SDL_Scancode>& keys) {
    // The Alt press and the digits share one list, so a code that is complete only after several
    // events still reaches the queue in its place.
    std::vector<KeyPress> given;
    const SDL_Keysym alt = keysym(SDL_SCANCODE_LALT, KMOD_LALT);
    keyboard.keyDown(alt, false, given);
    for (SDL_Scancode key : keys) {
      // Num Lock is set beside Alt, as on a system where the keypad types digits.
      const SDL_Keysym k = keysym(key, KMOD_LALT | KMOD_NUM);
      keyboard.keyDown(k, false, given);
      keyboard.text(std::string(1, '0'), given);  // what a system might type; no key
      keyboard.keyUp(k, given);
    }
    // The modifiers are already clear here, since Alt is no longer down when its release is
    // reported. With no digits in the list, this release directly follows the press.
    keyboard.keyUp(keysym(SDL_SCANCODE_LALT, KMOD_NONE), given);
    queue.insert(queue.end(), given.begin(), given.end());
  }

  std::optional<KeyPress> takeKey() override {
    // An empty queue is how the console's Keyboard learns that there is no key; its pollKey then
    // gives an empty text.
    if (queue.empty()) return std::nullopt;
    const KeyPress k = queue.front();
    queue.pop_front();
    return k;
  }
  // Reaches the same WindowKeyboard that press feeds, so the switch changes later presses. Keys
  // already in the queue were made before it and stay as they are.
  bool forceCapitals() override {
    keyboard.forceCapitals();
    return true;
  }
  // Nothing has to be waited for: the tests queue their presses before they poll, and no event
  // would arrive from elsewhere.
  void waitForEvent() override {}
  void pause(int) override {}
  void wake() override {}

  // Keeps its lock state from one press to the next, so the cases run on one PressedKeys build on
  // each other.
  window::WindowKeyboard keyboard;
  std::deque<KeyPress> queue;
};

// Builds the text byte by byte, because a std::string made from a literal would end at the first
// zero. text({0, 59}) is two bytes long, with the zero in front. Codes above 127, such as 130,
// become a single char.
std::string text(std::initializer_list<int> codes) {
  std::string t;
  for (int c : codes) t += static_cast<char>(c);
  return t;
}

struct Case {
  const char* name;
  Press press;
  std::string expected;  // the key text; empty for no key
};

// Runs the cases in order on one keyboard, each with exactly one poll for its key. The second poll
// must come back empty; it catches a press that gives both a key and its typed text, and keeps a
// leftover from spoiling the next case.
void expectKeys(PressedKeys& keys, console::Keyboard& keyboard, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    keys.press(c.press);
    const std::string got = keyboard.pollKey();
    // EXPECT rather than ASSERT, so one wrong key does not hide the cases after it.
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(keyboard.pollKey(), "") << c.name << ": one key only";
  }
}

TEST(WindowKeys, KeyPressesGivePcKeyTexts) {
  PressedKeys keys;
  // The same object is passed twice, once as the source of keys and once as the waiter.
  console::Keyboard keyboard(keys, keys);
  // The keypad rows need this switch: after it, keypad 1 is End even with KMOD_NUM set, while
  // before it the same press types the digit 1.
  keyboard.forceCapitals();
  // Keys without a character of their own are expected as a zero byte and a code. Ctrl with a
  // letter gives the letter's place in the alphabet: A is 1, C is 3, Z is 26. Rows such as Ctrl+2
  // and Alt+Q also send a typed text, which must add no second key. With Ctrl and Alt together, as
  // with AltGr, it is the typed text that counts. An accented letter arrives as two bytes of UTF-8
  // and leaves as one code page byte, 130.
  const std::vector<Case> kCases = {
      {"Enter", {SDL_SCANCODE_RETURN, KMOD_NONE, "\r"}, "\r"},
      {"keypad Enter", {SDL_SCANCODE_KP_ENTER}, "\r"},
      {"Ctrl+Enter", {SDL_SCANCODE_RETURN, KMOD_LCTRL}, "\n"},
      {"Backspace", {SDL_SCANCODE_BACKSPACE}, "\b"},
      {"Ctrl+Backspace", {SDL_SCANCODE_BACKSPACE, KMOD_RCTRL}, text({127})},
      {"Tab", {SDL_SCANCODE_TAB, KMOD_NONE, "\t"}, "\t"},
      {"Shift+Tab", {SDL_SCANCODE_TAB, KMOD_LSHIFT}, text({0, 15})},
      {"Esc", {SDL_SCANCODE_ESCAPE}, text({27})},
      {"Alt+Esc", {SDL_SCANCODE_ESCAPE, KMOD_LALT}, text({0, 1})},
      {"Ctrl+A", {SDL_SCANCODE_A, KMOD_LCTRL}, text({1})},
      {"Ctrl+C goes on as a key", {SDL_SCANCODE_C, KMOD_RCTRL}, text({3})},
      {"Ctrl+Shift+Z", {SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT}, text({26})},
      {"Ctrl+[", {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL}, text({27})},
      {"Ctrl+2 is the character 0", {SDL_SCANCODE_2, KMOD_LCTRL, "2"}, text({0, 3})},
      {"Ctrl+1 is nothing", {SDL_SCANCODE_1, KMOD_LCTRL, "1"}, ""},
      {"Ctrl+Break", {SDL_SCANCODE_PAUSE, KMOD_LCTRL}, text({0, 0})},
      {"Ctrl+Scroll Lock is Break too", {SDL_SCANCODE_SCROLLLOCK, KMOD_RCTRL}, text({0, 0})},
      {"Pause alone", {SDL_SCANCODE_PAUSE}, ""},
      {"F1", {SDL_SCANCODE_F1}, text({0, 59})},
      {"F10", {SDL_SCANCODE_F10}, text({0, 68})},
      {"F11", {SDL_SCANCODE_F11}, text({0, 133})},
      {"F12", {SDL_SCANCODE_F12}, text({0, 134})},
      {"Shift+F1", {SDL_SCANCODE_F1, KMOD_LSHIFT}, text({0, 84})},
      {"Ctrl+F2", {SDL_SCANCODE_F2, KMOD_LCTRL}, text({0, 95})},
      {"Alt+F12", {SDL_SCANCODE_F12, KMOD_LALT}, text({0, 140})},
      {"Home", {SDL_SCANCODE_HOME}, text({0, 71})},
      {"Up", {SDL_SCANCODE_UP}, text({0, 72})},
      {"PgUp", {SDL_SCANCODE_PAGEUP}, text({0, 73})},
      {"Left", {SDL_SCANCODE_LEFT}, text({0, 75})},
      {"Right", {SDL_SCANCODE_RIGHT}, text({0, 77})},
      {"End", {SDL_SCANCODE_END}, text({0, 79})},
      {"Down", {SDL_SCANCODE_DOWN}, text({0, 80})},
      {"PgDn", {SDL_SCANCODE_PAGEDOWN}, text({0, 81})},
      {"Ins", {SDL_SCANCODE_INSERT}, text({0, 82})},
      {"Del", {SDL_SCANCODE_DELETE}, text({0, 83})},
      {"Shift+Left stays Left", {SDL_SCANCODE_LEFT, KMOD_RSHIFT}, text({0, 75})},
      {"Ctrl+Left", {SDL_SCANCODE_LEFT, KMOD_LCTRL}, text({0, 115})},
      {"Ctrl+Right", {SDL_SCANCODE_RIGHT, KMOD_RCTRL}, text({0, 116})},
      {"Ctrl+End", {SDL_SCANCODE_END, KMOD_LCTRL}, text({0, 117})},
      {"Ctrl+PgDn", {SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL}, text({0, 118})},
      {"Ctrl+Home", {SDL_SCANCODE_HOME, KMOD_LCTRL}, text({0, 119})},
      {"Ctrl+PgUp", {SDL_SCANCODE_PAGEUP, KMOD_LCTRL}, text({0, 132})},
      {"Alt+Del", {SDL_SCANCODE_DELETE, KMOD_LALT}, text({0, 163})},
      {"Alt+Q", {SDL_SCANCODE_Q, KMOD_LALT, "q"}, text({0, 16})},
      {"Alt+M", {SDL_SCANCODE_M, KMOD_RALT}, text({0, 50})},
      {"Alt+1", {SDL_SCANCODE_1, KMOD_LALT}, text({0, 120})},
      {"Alt+=", {SDL_SCANCODE_EQUALS, KMOD_LALT}, text({0, 131})},
      {"Alt+/", {SDL_SCANCODE_SLASH, KMOD_LALT}, text({0, 53})},
      {"Alt+Backspace", {SDL_SCANCODE_BACKSPACE, KMOD_LALT}, text({0, 14})},
      {"Ctrl+Tab", {SDL_SCANCODE_TAB, KMOD_LCTRL}, text({0, 148})},
      {"AltGr+Q types its character", {SDL_SCANCODE_Q, KMOD_MODE, "@"}, "@"},
      {"Ctrl+Alt+Q types its character", {SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LALT, "@"}, "@"},
      {"a digit", {SDL_SCANCODE_1, KMOD_NONE, "1"}, "1"},
      {"Space", {SDL_SCANCODE_SPACE, KMOD_NONE, " "}, " "},
      {"an accented letter", {SDL_SCANCODE_2, KMOD_NONE, "\u00e9"}, text({130})},
      {"a character the code page lacks", {SDL_SCANCODE_E, KMOD_NONE, "\u20ac"}, ""},
      {"Shift alone", {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}, ""},
      {"Ctrl alone", {SDL_SCANCODE_RCTRL, KMOD_RCTRL}, ""},
      {"keypad 1 with Num Lock off is End", {SDL_SCANCODE_KP_1, KMOD_NUM, "1"}, text({0, 79})},
      {"keypad 8 is Up", {SDL_SCANCODE_KP_8}, text({0, 72})},
      {"keypad point is Del", {SDL_SCANCODE_KP_PERIOD}, text({0, 83})},
      {"keypad 5 is nothing", {SDL_SCANCODE_KP_5}, ""},
      {"Ctrl+keypad 5", {SDL_SCANCODE_KP_5, KMOD_LCTRL}, text({0, 143})},
      {"Shift+keypad 3 is the digit", {SDL_SCANCODE_KP_3, KMOD_LSHIFT}, "3"},
      {"keypad minus", {SDL_SCANCODE_KP_MINUS, KMOD_NONE, "-"}, "-"},
      {"Alt+keypad plus", {SDL_SCANCODE_KP_PLUS, KMOD_LALT, "+"}, text({0, 78})},
  };
  expectKeys(keys, keyboard, kCases);
}

TEST(WindowKeys, ForcedCapitalsFollowShiftAndTheCapsLockPresses) {
  PressedKeys keys;
  console::Keyboard keyboard(keys, keys);
  // Before the switch, letters come as the system types them.
  expectKeys(keys, keyboard,
             {{"a before", {SDL_SCANCODE_A, KMOD_NONE, "a"}, "a"},
              {"the system's Caps Lock before", {SDL_SCANCODE_A, KMOD_CAPS, "A"}, "A"},
              {"keypad 1 with the system's Num Lock before", {SDL_SCANCODE_KP_1, KMOD_NUM, "1"}, "1"},
              {"keypad 1 without it before", {SDL_SCANCODE_KP_1}, text({0, 79})}});
  // Goes around expectKeys, which would poll at once, so that the key is still in the queue when
  // the switch comes.
  keys.press({SDL_SCANCODE_A, KMOD_NONE, "a"});  // typed before the switch, taken after it
  keyboard.forceCapitals();
  EXPECT_EQ(keyboard.pollKey(), "a") << "a key typed before the switch keeps its case";

  // The order of these rows matters, since each lock press changes what follows. After the switch,
  // capitals are on and the keypad moves the cursor, whatever KMOD_CAPS and KMOD_NUM say. One Caps
  // Lock press turns A into a, and the second turns it back. One Num Lock press makes keypad 1 a
  // digit, and Shift then reverses that to End.
  expectKeys(keys, keyboard,
             {{"A", {SDL_SCANCODE_A, KMOD_NONE, "a"}, "A"},
              {"Shift+A", {SDL_SCANCODE_A, KMOD_LSHIFT, "A"}, "a"},
              // Whatever the system's lock light said at the switch.
              {"A with the system's Caps Lock on", {SDL_SCANCODE_A, KMOD_CAPS, "A"}, "A"},
              {"Shift+Z with the system's Caps Lock on", {SDL_SCANCODE_Z, KMOD_CAPS | KMOD_RSHIFT, "z"}, "z"},
              {"a digit stays", {SDL_SCANCODE_7, KMOD_NONE, "7"}, "7"},
              {"Shift+7 stays", {SDL_SCANCODE_7, KMOD_LSHIFT, "&"}, "&"},
              {"keypad 1 is End with the system's Num Lock on", {SDL_SCANCODE_KP_1, KMOD_NUM, "1"}, text({0, 79})},
              {"Caps Lock pressed", {SDL_SCANCODE_CAPSLOCK, KMOD_NONE}, ""},
              {"A after Caps Lock", {SDL_SCANCODE_A, KMOD_CAPS, "A"}, "a"},
              {"Shift+A after Caps Lock", {SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, "a"}, "A"},
              {"Caps Lock again", {SDL_SCANCODE_CAPSLOCK, KMOD_CAPS}, ""},
              {"A once more", {SDL_SCANCODE_Q, KMOD_NONE, "q"}, "Q"},
              {"Num Lock pressed", {SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE}, ""},
              {"keypad 1 is the digit", {SDL_SCANCODE_KP_1, KMOD_NONE}, "1"},
              {"Shift+keypad 1 is End", {SDL_SCANCODE_KP_1, KMOD_LSHIFT}, text({0, 79})}});
}

// The digits are read as one decimal number: 1, 3, 0 makes 1 * 100 + 3 * 10 + 0 = 130. The zeros
// that holdAlt types along with them must not show up. There is no second poll after each code,
// but a stray key would be what the next poll returns, and that check would fail.
TEST(WindowKeys, AltWithKeypadDigitsTypesACodeByNumber) {
  PressedKeys keys;
  console::Keyboard keyboard(keys, keys);
  keyboard.forceCapitals();
  keys.holdAlt({SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0});
  EXPECT_EQ(keyboard.pollKey(), text({130}));
  keys.holdAlt({SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_4});
  EXPECT_EQ(keyboard.pollKey(), text({254}));
  // Two digits are enough: 65 is the code of A.
  keys.holdAlt({SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5});
  EXPECT_EQ(keyboard.pollKey(), "A");
  // One more than the largest byte, 255, so the number wraps round to 0.
  keys.holdAlt({SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6});
  EXPECT_EQ(keyboard.pollKey(), "") << "256 is code 0: nothing";
  keys.holdAlt({});
  EXPECT_EQ(keyboard.pollKey(), "") << "Alt alone";
}

// Codes below 32 and 127 are keys of their own (Ctrl+C, Esc, Enter,
// Backspace): typing the glyph of one must not act as that key.
TEST(WindowKeys, TypedGlyphsOfControlCodesGiveNoKey) {
  PressedKeys keys;
  // Capitals are not forced here, so the letters around the glyph in the last row keep their small
  // case.
  console::Keyboard keyboard(keys, keys);
  const std::vector<Case> kCases = {
      {"a smiling face, code 1", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u263a"}, ""},
      {"a heart, code 3 (Ctrl+C)", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u2665"}, ""},
      {"an inverse bullet, code 8 (Backspace)", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u25d8"}, ""},
      {"a note, code 13 (Enter)", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u266a"}, ""},
      {"a left arrow, code 27 (Esc)", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u2190"}, ""},
      {"a house, code 127", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u2302"}, ""},
      {"AltGr+Z on a German layout types a left arrow", {SDL_SCANCODE_Y, KMOD_MODE, "\u2190"}, ""},
      {"the glyph between two letters", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "a\u2665b"}, "ab"},
  };
  // expectKeys would not do here, since one text event may give several keys, as "ab" does. The
  // keys are polled until an empty text comes and joined before comparing, which also leaves the
  // queue empty for the next case.
  for (const Case& c : kCases) {
    keys.press(c.press);
    std::string got;
    for (std::string key = keyboard.pollKey(); !key.empty(); key = keyboard.pollKey()) got += key;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Checks how damaged UTF-8 is read: the bad bytes give no key, and reading picks up again at the
// next whole character.
TEST(WindowKeys, BrokenTextGivesTheWholeCharactersOnly) {
  PressedKeys keys;
  console::Keyboard keyboard(keys, keys);
  // The byte 0xc3 opens a two-byte sequence, but x cannot continue it, so x must survive as a
  // letter. The overlong forms would both decode to 65, the letter A, if their length were not
  // checked: 0xc1 0x81 gives 1 * 64 + 1. The surrogate row encodes 0xD800, which is no character.
  // The letters after the escapes are x, y and z because a letter from a to f would be read as a
  // further hex digit of the escape.
  const std::vector<Case> kCases = {
      {"two characters in one event", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "Ab"}, "Ab"},
      {"the ore square", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\u25a0"}, text({254})},
      {"a four-byte character", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\U0001F600"}, ""},
      {"a control character", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\x1b"}, ""},
      {"a cut-off sequence before a letter", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xc3x"}, "x"},
      {"a stray continuation byte", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\x80y"}, "y"},
      {"an overlong letter is no letter", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xc1\x81z"}, "z"},
      {"an overlong three-byte form", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xe0\x81\x81z"}, "z"},
      {"a surrogate", {SDL_SCANCODE_UNKNOWN, KMOD_NONE, "\xed\xa0\x80z"}, "z"},
  };
  for (const Case& c : kCases) {
    keys.press(c.press);
    std::string got;
    // A rejected sequence must not leave an empty key in the queue ahead of the good letter, or
    // this loop would stop before reaching it.
    for (std::string key = keyboard.pollKey(); !key.empty(); key = keyboard.pollKey()) got += key;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
