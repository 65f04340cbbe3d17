/*
 * Decodes one character: the lead byte fixes the length and the second byte's range, then each
 * later byte adds six bits.
 */
#include "kit/utf8.h"

namespace kit {

Utf8Decoded decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, false};
  std::size_t length;
  char32_t value;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
    // After E0, a second byte below A0 would spell a code under U+0800, which fits in two bytes;
    // after ED, one above 9F would give a surrogate.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    // Stray continuation bytes land here too, dropped one at a time.
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {std::nullopt, k, true};
    const auto b = static_cast<unsigned char>(text[at + k]);
    const unsigned char from = k == 1 ? low : 0x80, to = k == 1 ? high : 0xbf;
    if (b < from || b > to) return {std::nullopt, k, false};
    value = (value << 6) | (b & 0x3f);
  }
  return {value, length, false};
}

}  // namespace kit
