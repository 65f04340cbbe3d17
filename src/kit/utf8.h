// The one UTF-8 decoder of the hosts: strict, so an overlong form, a
// surrogate or a code beyond U+10FFFF is no character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct Utf8Decoded {
  std::optional<char32_t> character;  // nothing: the bytes are broken or cut off
  // Bytes taken: the character's, or those to drop (the broken sequence up
  // to the byte that broke it, which is looked at afresh).
  std::size_t length = 1;
  // The text ends inside a sequence that is whole so far: more bytes may
  // complete it (`length` is what there is of it).
  bool cutOff = false;
};

// The character that starts at `at` (< text.size()).
Utf8Decoded decodeUtf8(std::string_view text, std::size_t at);

// Appends the UTF-8 bytes of `character` (at most U+10FFFF, no surrogate).
// Inline: the terminal's writer calls it for every glyph of a frame.
inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace kit
