/*
 * Keeps one constant table that gives each PcKey its four KeyPress forms, and answers lookups in
 * it both ways. Small constexpr builders shape the rows, and a compile-time check proves that row
 * i describes the key whose enum value is i, so going from key to forms is plain indexing. Going
 * from a character back to its key scans the same rows, so both directions rest on one set of
 * codes. Nothing here changes at run time, so calls may come in any order.
 */
#include "console/pc_keys.h"

#include <array>
#include <stdexcept>
#include <string>

namespace console {
namespace {

// The cast is written out because a plain char may be signed and braces refuse a narrowing
// conversion.
constexpr KeyPress character(char c) { return {KeyPress::Kind::Ordinary, static_cast<std::uint8_t>(c)}; }
constexpr KeyPress control(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
// The kind keeps equal numbers apart: scan(30) is what Alt+A gives, while control(30) is what
// Ctrl+6 gives.
constexpr KeyPress scan(std::uint8_t code) { return {KeyPress::Kind::Extended, code}; }
constexpr KeyPress breakKey() { return {KeyPress::Kind::Break, 0}; }
constexpr std::optional<KeyPress> NONE;

struct Entry {
  PcKey key;
  PcKeyForms forms;
};

// A main block key: its two characters, Ctrl's control character where it
// has one, and Alt's scan code.
constexpr Entry typing(PcKey key, char plain, char shifted, std::optional<KeyPress> ctrl, std::uint8_t alt) {
  return {key, {character(plain), character(shifted), ctrl, scan(alt)}};
}
// A letter key: Ctrl gives the letter's control character.
constexpr Entry letter(PcKey key, char small, std::uint8_t alt) {
  // `small` must be a lower case letter, since both sums count from 'a': 'c' is 2 past it, so
  // Shift gives 'C' and Ctrl gives 3.
  return typing(key, small, static_cast<char>(small - 'a' + 'A'), control(static_cast<std::uint8_t>(small - 'a' + 1)),
                alt);
}
// A key of extended keys only.
constexpr Entry extended(PcKey key, std::uint8_t plain, std::uint8_t shifted, std::uint8_t ctrl, std::uint8_t alt) {
  // All four forms are always present here; a key that lacks one is written out as a braced row
  // with NONE.
  return {key, {scan(plain), scan(shifted), scan(ctrl), scan(alt)}};
}

// Rows must follow the enum's order, because pcKey() uses the key's value as the index. A row too
// many does not compile; a row too few leaves a zeroed last entry whose key reads as ESC, which
// inKeyOrder() rejects.
constexpr std::array<Entry, PC_KEY_COUNT> TABLE{{
    {PcKey::ESC, {control(27), control(27), control(27), scan(1)}},
    extended(PcKey::F1, 59, 84, 94, 104),
    extended(PcKey::F2, 60, 85, 95, 105),
    extended(PcKey::F3, 61, 86, 96, 106),
    extended(PcKey::F4, 62, 87, 97, 107),
    extended(PcKey::F5, 63, 88, 98, 108),
    extended(PcKey::F6, 64, 89, 99, 109),
    extended(PcKey::F7, 65, 90, 100, 110),
    extended(PcKey::F8, 66, 91, 101, 111),
    extended(PcKey::F9, 67, 92, 102, 112),
    extended(PcKey::F10, 68, 93, 103, 113),
    extended(PcKey::F11, 133, 135, 137, 139),
    extended(PcKey::F12, 134, 136, 138, 140),
    {PcKey::PRINT_SCREEN, {NONE, NONE, scan(114), NONE}},
    {PcKey::SCROLL_LOCK, {NONE, NONE, breakKey(), NONE}},
    {PcKey::PAUSE, {NONE, NONE, breakKey(), NONE}},

    typing(PcKey::GRAVE, '`', '~', NONE, 41),
    typing(PcKey::DIGIT_1, '1', '!', NONE, 120),
    typing(PcKey::DIGIT_2, '2', '@', scan(3), 121),  // Ctrl+2 is the character 0
    typing(PcKey::DIGIT_3, '3', '#', NONE, 122),
    typing(PcKey::DIGIT_4, '4', '$', NONE, 123),
    typing(PcKey::DIGIT_5, '5', '%', NONE, 124),
    typing(PcKey::DIGIT_6, '6', '^', control(30), 125),
    typing(PcKey::DIGIT_7, '7', '&', NONE, 126),
    typing(PcKey::DIGIT_8, '8', '*', NONE, 127),
    typing(PcKey::DIGIT_9, '9', '(', NONE, 128),
    typing(PcKey::DIGIT_0, '0', ')', NONE, 129),
    typing(PcKey::MINUS, '-', '_', control(31), 130),
    typing(PcKey::EQUALS, '=', '+', NONE, 131),
    {PcKey::BACKSPACE, {control(8), control(8), control(127), scan(14)}},

    {PcKey::TAB, {control(9), scan(15), scan(148), scan(165)}},
    letter(PcKey::Q, 'q', 16),
    letter(PcKey::W, 'w', 17),
    letter(PcKey::E, 'e', 18),
    letter(PcKey::R, 'r', 19),
    letter(PcKey::T, 't', 20),
    letter(PcKey::Y, 'y', 21),
    letter(PcKey::U, 'u', 22),
    letter(PcKey::I, 'i', 23),
    letter(PcKey::O, 'o', 24),
    letter(PcKey::P, 'p', 25),
    typing(PcKey::LEFT_BRACKET, '[', '{', control(27), 26),
    typing(PcKey::RIGHT_BRACKET, ']', '}', control(29), 27),
    typing(PcKey::BACKSLASH, '\\', '|', control(28), 43),

    letter(PcKey::A, 'a', 30),
    letter(PcKey::S, 's', 31),
    letter(PcKey::D, 'd', 32),
    letter(PcKey::F, 'f', 33),
    letter(PcKey::G, 'g', 34),
    letter(PcKey::H, 'h', 35),
    letter(PcKey::J, 'j', 36),
    letter(PcKey::K, 'k', 37),
    letter(PcKey::L, 'l', 38),
    typing(PcKey::SEMICOLON, ';', ':', NONE, 39),
    typing(PcKey::APOSTROPHE, '\'', '"', NONE, 40),
    {PcKey::ENTER, {control(13), control(13), control(10), scan(28)}},

    letter(PcKey::Z, 'z', 44),
    letter(PcKey::X, 'x', 45),
    letter(PcKey::C, 'c', 46),
    letter(PcKey::V, 'v', 47),
    letter(PcKey::B, 'b', 48),
    letter(PcKey::N, 'n', 49),
    letter(PcKey::M, 'm', 50),
    typing(PcKey::COMMA, ',', '<', NONE, 51),
    typing(PcKey::PERIOD, '.', '>', NONE, 52),
    typing(PcKey::SLASH, '/', '?', NONE, 53),

    // The space bar has no scan code of its own for Alt: a space it stays.
    {PcKey::SPACE, {character(' '), character(' '), character(' '), character(' ')}},

    // Shift gives these keys' own codes: on a PC it turns them into the
    // keypad's digits, which a terminal or a window does not send.
    extended(PcKey::INSERT, 82, 82, 146, 162),
    extended(PcKey::HOME, 71, 71, 119, 151),
    extended(PcKey::PAGE_UP, 73, 73, 132, 153),
    extended(PcKey::DELETE, 83, 83, 147, 163),
    extended(PcKey::END, 79, 79, 117, 159),
    extended(PcKey::PAGE_DOWN, 81, 81, 118, 161),
    extended(PcKey::UP, 72, 72, 141, 152),
    extended(PcKey::LEFT, 75, 75, 115, 155),
    extended(PcKey::DOWN, 80, 80, 145, 160),
    extended(PcKey::RIGHT, 77, 77, 116, 157),

    {PcKey::KEYPAD_DIVIDE, {character('/'), character('/'), scan(149), scan(164)}},
    {PcKey::KEYPAD_MULTIPLY, {character('*'), character('*'), scan(150), scan(55)}},
    {PcKey::KEYPAD_MINUS, {character('-'), character('-'), scan(142), scan(74)}},
    {PcKey::KEYPAD_PLUS, {character('+'), character('+'), scan(144), scan(78)}},
    {PcKey::KEYPAD_ENTER, {control(13), control(13), control(10), scan(166)}},
    {PcKey::KEYPAD_5, {NONE, NONE, scan(143), NONE}},
}};

constexpr bool inKeyOrder() {
  for (std::size_t i = 0; i < TABLE.size(); ++i) {
    if (static_cast<std::size_t>(TABLE[i].key) != i) return false;
  }
  return true;
}
static_assert(inKeyOrder(), "one entry for every PcKey, in the enum's order");

// Relies on the enum declaring GRAVE to SPACE without a break. Backspace, Tab and Enter fall
// inside that range too.
constexpr bool inMainBlock(PcKey key) { return key >= PcKey::GRAVE && key <= PcKey::SPACE; }

}  // namespace

// The reference points into the constant table, so it stays valid for the whole run. `key` must be
// a declared enumerator, as the index is not checked.
const PcKeyForms& pcKey(PcKey key) { return TABLE[static_cast<std::size_t>(key)].forms; }

PcKey functionKey(int number) {
  // Checked before the arithmetic, which would otherwise turn 0 into ESC and 13 into PRINT_SCREEN.
  if (number < 1 || number > 12) throw std::out_of_range("no function key F" + std::to_string(number));
  return static_cast<PcKey>(static_cast<int>(PcKey::F1) + number - 1);
}

std::optional<PcKey> mainKeyOf(char32_t c) {
  // Tested before the cast to char, which could fold a wider character onto an ASCII one, such as
  // 0x141 onto 'A'. The lower bound also keeps control characters from matching Tab, Enter or
  // Backspace.
  if (c < 0x20 || c > 0x7e) return std::nullopt;
  const KeyPress typed = character(static_cast<char>(c));
  for (const Entry& entry : TABLE) {
    // The range test keeps keypad twins out: '-' must give MINUS, whose Alt code is 130, and not
    // KEYPAD_MINUS, whose Alt code is 74. An empty form compares unequal to `typed`, so it needs
    // no test of its own.
    if (inMainBlock(entry.key) && (entry.forms.plain == typed || entry.forms.shift == typed)) return entry.key;
  }
  return std::nullopt;
}

}  // namespace console
