// Texts: sequences of 8-bit code page 437 codes, and the few ways the game
// builds and reads them.
#pragma once

#include <string>

namespace console {

// A text. std::string holds the codes as bytes; every comparison goes
// through compareText (keyboard.h), which reads them as unsigned codes.
using Text = std::string;

inline constexpr int MAX_TEXT_LENGTH = 32767;

// The one-character text of `code`; a code outside 0..255 is a fatal error.
Text charText(int code);

// `length` characters of `text` from the 1-based `position` (clipped to the text).
Text midText(const Text& text, int position, int length);

// The value of a text of decimal digits, exactly; leading zeros are ignored.
double textValue(const Text& text);

// `a` followed by `b`; a result longer than MAX_TEXT_LENGTH is a fatal error.
Text joinText(const Text& a, const Text& b);

}  // namespace console
