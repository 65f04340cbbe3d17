// The table of PC keys, held against the codes of a PC keyboard written out
// here once more, so a slip in the one table shows.
#include "console/pc_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;

// The cast keeps only the low eight bits, so a code above 255 would wrap silently; every code
// passed in here fits. It also spares the braces a narrowing error, since code is an int.
constexpr KeyPress ch(int code) { return {KeyPress::Kind::Ordinary, static_cast<std::uint8_t>(code)}; }
constexpr KeyPress ext(int code) { return {KeyPress::Kind::Extended, static_cast<std::uint8_t>(code)}; }
constexpr KeyPress BREAK{KeyPress::Kind::Break, 0};
// An empty optional stands for a press that yields no code at all, which is different from a press
// whose code is 0.
constexpr std::optional<KeyPress> NO_KEY;

// One key's row: the four forms are what it gives alone and with a single modifier held, and the
// name only labels a failed check.
struct FormsCase {
  const char* name;
  PcKey key;
  std::optional<KeyPress> plain, shift, ctrl, alt;
};

// Rows go by key, since different keys can give equal codes: Ctrl+[ gives 27 like Esc, and Ctrl+M
// gives 13 like Enter. The main and keypad slashes both type '/', and only Ctrl (nothing against
// 149) and Alt (53 against 164) tell them apart.
constexpr FormsCase kCases[] = {
    {"Esc", PcKey::ESC, ch(27), ch(27), ch(27), ext(1)},
    {"F1", PcKey::F1, ext(59), ext(84), ext(94), ext(104)},
    {"F5", PcKey::F5, ext(63), ext(88), ext(98), ext(108)},
    {"F10", PcKey::F10, ext(68), ext(93), ext(103), ext(113)},
    {"F11", PcKey::F11, ext(133), ext(135), ext(137), ext(139)},
    {"F12", PcKey::F12, ext(134), ext(136), ext(138), ext(140)},
    {"Print Screen", PcKey::PRINT_SCREEN, NO_KEY, NO_KEY, ext(114), NO_KEY},
    {"Pause", PcKey::PAUSE, NO_KEY, NO_KEY, BREAK, NO_KEY},
    {"Scroll Lock", PcKey::SCROLL_LOCK, NO_KEY, NO_KEY, BREAK, NO_KEY},
    {"`", PcKey::GRAVE, ch('`'), ch('~'), NO_KEY, ext(41)},
    {"1", PcKey::DIGIT_1, ch('1'), ch('!'), NO_KEY, ext(120)},
    {"2", PcKey::DIGIT_2, ch('2'), ch('@'), ext(3), ext(121)},
    {"6", PcKey::DIGIT_6, ch('6'), ch('^'), ch(30), ext(125)},
    {"9", PcKey::DIGIT_9, ch('9'), ch('('), NO_KEY, ext(128)},
    {"0", PcKey::DIGIT_0, ch('0'), ch(')'), NO_KEY, ext(129)},
    {"-", PcKey::MINUS, ch('-'), ch('_'), ch(31), ext(130)},
    {"=", PcKey::EQUALS, ch('='), ch('+'), NO_KEY, ext(131)},
    {"Backspace", PcKey::BACKSPACE, ch(8), ch(8), ch(127), ext(14)},
    {"Tab", PcKey::TAB, ch(9), ext(15), ext(148), ext(165)},
    {"Q", PcKey::Q, ch('q'), ch('Q'), ch(17), ext(16)},
    {"P", PcKey::P, ch('p'), ch('P'), ch(16), ext(25)},
    {"[", PcKey::LEFT_BRACKET, ch('['), ch('{'), ch(27), ext(26)},
    {"]", PcKey::RIGHT_BRACKET, ch(']'), ch('}'), ch(29), ext(27)},
    {"\\", PcKey::BACKSLASH, ch('\\'), ch('|'), ch(28), ext(43)},
    {"A", PcKey::A, ch('a'), ch('A'), ch(1), ext(30)},
    {"L", PcKey::L, ch('l'), ch('L'), ch(12), ext(38)},
    {";", PcKey::SEMICOLON, ch(';'), ch(':'), NO_KEY, ext(39)},
    {"'", PcKey::APOSTROPHE, ch('\''), ch('"'), NO_KEY, ext(40)},
    {"Enter", PcKey::ENTER, ch(13), ch(13), ch(10), ext(28)},
    {"Z", PcKey::Z, ch('z'), ch('Z'), ch(26), ext(44)},
    {"M", PcKey::M, ch('m'), ch('M'), ch(13), ext(50)},
    {",", PcKey::COMMA, ch(','), ch('<'), NO_KEY, ext(51)},
    {".", PcKey::PERIOD, ch('.'), ch('>'), NO_KEY, ext(52)},
    {"/", PcKey::SLASH, ch('/'), ch('?'), NO_KEY, ext(53)},
    {"Space", PcKey::SPACE, ch(' '), ch(' '), ch(' '), ch(' ')},
    {"Ins", PcKey::INSERT, ext(82), ext(82), ext(146), ext(162)},
    {"Home", PcKey::HOME, ext(71), ext(71), ext(119), ext(151)},
    {"PgUp", PcKey::PAGE_UP, ext(73), ext(73), ext(132), ext(153)},
    {"Del", PcKey::DELETE, ext(83), ext(83), ext(147), ext(163)},
    {"End", PcKey::END, ext(79), ext(79), ext(117), ext(159)},
    {"PgDn", PcKey::PAGE_DOWN, ext(81), ext(81), ext(118), ext(161)},
    {"Up", PcKey::UP, ext(72), ext(72), ext(141), ext(152)},
    {"Left", PcKey::LEFT, ext(75), ext(75), ext(115), ext(155)},
    {"Down", PcKey::DOWN, ext(80), ext(80), ext(145), ext(160)},
    {"Right", PcKey::RIGHT, ext(77), ext(77), ext(116), ext(157)},
    {"keypad /", PcKey::KEYPAD_DIVIDE, ch('/'), ch('/'), ext(149), ext(164)},
    {"keypad *", PcKey::KEYPAD_MULTIPLY, ch('*'), ch('*'), ext(150), ext(55)},
    {"keypad -", PcKey::KEYPAD_MINUS, ch('-'), ch('-'), ext(142), ext(74)},
    {"keypad +", PcKey::KEYPAD_PLUS, ch('+'), ch('+'), ext(144), ext(78)},
    {"keypad Enter", PcKey::KEYPAD_ENTER, ch(13), ch(13), ch(10), ext(166)},
    {"keypad 5", PcKey::KEYPAD_5, NO_KEY, NO_KEY, ext(143), NO_KEY},
};

TEST(PcKeys, EachKeyGivesAPcKeyboardsCodesAloneAndWithEachModifier) {
  for (const FormsCase& c : kCases) {
    const console::PcKeyForms& forms = console::pcKey(c.key);
    // Two empty optionals compare equal, so a NO_KEY entry passes only when the key's form is
    // empty too. EXPECT rather than ASSERT lets the remaining forms and keys still be checked
    // after a mismatch.
    EXPECT_EQ(forms.with(PcModifier::NONE), c.plain) << c.name;
    EXPECT_EQ(forms.with(PcModifier::SHIFT), c.shift) << c.name << " with Shift";
    EXPECT_EQ(forms.with(PcModifier::CTRL), c.ctrl) << c.name << " with Ctrl";
    EXPECT_EQ(forms.with(PcModifier::ALT), c.alt) << c.name << " with Alt";
  }
}

// Covers all 26 letters and F1 to F10 by arithmetic instead of by rows, reaching each key through
// mainKeyOf or functionKey, so those lookups are tested along with the codes.
TEST(PcKeys, TheLettersAndTheFunctionKeysRunInOrder) {
  // Alt with the letters gives the scan codes of their places, row by row.
  struct Row {
    const char* letters;
    // The Alt code of the row's first letter; each letter to the right adds one, so 'p', nine
    // places after 'q', gives 16 + 9 = 25.
    int firstScanCode;
  };
  constexpr Row kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  for (const Row& row : kRows) {
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      const char letter = row.letters[i];
      // Going through unsigned char keeps a negative char from being sign-extended into a huge
      // character value.
      const auto key = console::mainKeyOf(static_cast<unsigned char>(letter));
      // Must stop the test here, because the next line dereferences the optional.
      ASSERT_TRUE(key) << letter;
      const console::PcKeyForms& forms = console::pcKey(*key);
      EXPECT_EQ(forms.plain, ch(letter));
      // Ctrl numbers the letters by alphabet, not by place on the keyboard: 'a' gives 1, 'c' gives
      // 3 and 'z' gives 26.
      EXPECT_EQ(forms.ctrl, ch(letter - 'a' + 1)) << letter;
      EXPECT_EQ(forms.alt, ext(row.firstScanCode + i)) << letter;
    }
  }
  // The loop ends at 10 because the run of codes breaks there: F10 is 58 + 10 = 68, but F11 is 133
  // in the table above, and with Alt the step is from 113 to 139.
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(console::pcKey(console::functionKey(n)).plain, ext(58 + n)) << "F" << n;
    EXPECT_EQ(console::pcKey(console::functionKey(n)).alt, ext(103 + n)) << "Alt+F" << n;
  }
  // Beyond the loop's range, so only the number-to-key lookup is checked; the codes of F12 are in
  // the table.
  EXPECT_EQ(console::functionKey(12), PcKey::F12);
}

// Shifted and unshifted characters lead to one key, so 'a' and 'A' both give A, and '5' and '%'
// both give DIGIT_5.
TEST(PcKeys, TheMainBlockKeyOfACharacterIsTheKeyThatTypesIt) {
  struct CharacterCase {
    char32_t character;
    std::optional<PcKey> key;
  };
  // Control codes have no main block key here even though a key press can produce them: '\r' comes
  // from Enter and 0x7f from Ctrl+Backspace, yet both must give an empty result, as must a letter
  // outside ASCII.
  constexpr CharacterCase kCharacters[] = {
      {'a', PcKey::A},     {'A', PcKey::A},        {'5', PcKey::DIGIT_5},     {'%', PcKey::DIGIT_5},
      {'/', PcKey::SLASH}, {'?', PcKey::SLASH},    {'"', PcKey::APOSTROPHE}, {'~', PcKey::GRAVE},
      {' ', PcKey::SPACE}, {'\r', std::nullopt},   {0x7f, std::nullopt},     {U'\u00e9', std::nullopt},
  };
  for (const CharacterCase& c : kCharacters) {
    // The cast makes a failure show the character as a number, which also works for those that
    // can't be printed.
    EXPECT_EQ(console::mainKeyOf(c.character), c.key) << static_cast<unsigned>(c.character);
  }
  // Every printable ASCII character is on a US keyboard's main block.
  for (char32_t c = 0x20; c < 0x7f; ++c) EXPECT_TRUE(console::mainKeyOf(c)) << static_cast<unsigned>(c);
}

}  // namespace
