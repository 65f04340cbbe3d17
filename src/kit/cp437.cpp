#include "kit/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kit {
namespace {

constexpr std::array<char32_t, 256> GLYPHS = {
    // 0x00: graphic glyphs where ASCII has control characters
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20..0x7e: ASCII
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80: accented letters and currency
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xb0: shades and box drawing
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xe0: Greek and mathematics
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00a0',
};

static_assert(GLYPHS[254] == U'■' && GLYPHS[255] == U'\u00a0', "one glyph for every code");

// Characters people type for a glyph that the table holds under a
// look-alike: Greek beta for the sharp s, Greek mu for the micro sign, the
// ohm sign for omega.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 3> ALIASES = {{
    {U'\u03b2', 225}, {U'\u03bc', 230}, {U'\u2126', 234}}};

constexpr std::size_t REVERSE_SIZE = 255 + ALIASES.size();

// Sorted by character for a binary search; code 0 is left out so that a
// space always goes back to 32.
constexpr std::array<std::pair<char32_t, std::uint8_t>, REVERSE_SIZE> buildReverse() {
  std::array<std::pair<char32_t, std::uint8_t>, REVERSE_SIZE> table{};
  std::size_t n = 0;
  for (int code = 1; code < 256; ++code) table[n++] = {GLYPHS[code], static_cast<std::uint8_t>(code)};
  for (const auto& alias : ALIASES) table[n++] = alias;
  std::sort(table.begin(), table.end());
  return table;
}

constexpr auto REVERSE = buildReverse();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return GLYPHS[code]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t character) {
  const auto it = std::lower_bound(REVERSE.begin(), REVERSE.end(), character,
                                   [](const auto& entry, char32_t c) { return entry.first < c; });
  if (it == REVERSE.end() || it->first != character) return std::nullopt;
  return it->second;
}

std::optional<std::uint8_t> typedCode(char32_t character) {
  const auto code = unicodeToCp437(character);
  if (!code || *code < 32 || *code == 127) return std::nullopt;
  return code;
}

}  // namespace kit
