// UTF-8 for the tests' own use: what a terminal's screen shows, compared as
// text. Written apart from the game's encoder on purpose, so a slip there
// shows here instead of reading back right.
#pragma once

#include <string>
#include <string_view>

namespace support {

inline std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

inline std::string utf8(std::u32string_view text) {
  std::string s;
  for (const char32_t c : text) s += utf8(c);
  return s;
}

// Characters in a UTF-8 text (the bytes that do not continue one).
inline std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace support
