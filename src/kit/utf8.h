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
void appendUtf8(std::string& out, char32_t character);

}  // namespace kit
