// Code page 437: the glyph every cell code shows as, and the way back from
// a typed character to its code.
#pragma once

#include <cstdint>
#include <optional>

namespace kit {

// The glyph of `code`. Codes 1..31 and 127 are their graphic glyphs, never
// control characters; code 0 is a space and code 255 a no-break space.
char32_t cp437ToUnicode(std::uint8_t code);

// The code whose glyph is `character` (U+00E9 gives 130, U+263A gives 1), or
// nothing when code page 437 has no such glyph. A space gives 32, and the
// control characters U+0000..U+001F give nothing: keys decode those
// themselves.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// The code a typed character gives as a key, or nothing. Codes 1..31 and
// 127 are keys of their own (Ctrl+C, Esc, Enter, Backspace): a typed glyph
// of theirs (♥, ←, ♪, ◘) must not act as one, in any host.
std::optional<std::uint8_t> typedCode(char32_t character);

}  // namespace kit
