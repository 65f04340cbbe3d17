#include "console/text.h"

#include <cstddef>

#include "console/program_end.h"

namespace console {

Text charText(int code) {
  if (code < 0 || code > 255) illegalFunctionCall("charText");
  return Text(1, static_cast<char>(static_cast<unsigned char>(code)));
}

Text midText(const Text& text, int position, int length) {
  if (position < 1 || length < 0) illegalFunctionCall("midText");
  const auto start = static_cast<std::size_t>(position - 1);
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<std::size_t>(length));
}

double textValue(const Text& text) {
  // Digits are summed as a double: every whole number of up to 15 digits is
  // exact there, far more than a seed text needs. Leading blanks and a sign
  // are taken; the value ends at the first character that is not a digit.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0.0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10.0 + (text[i] - '0');
  return negative ? -value : value;
}

Text joinText(const Text& a, const Text& b) {
  if (a.size() + b.size() > static_cast<std::size_t>(MAX_TEXT_LENGTH)) illegalFunctionCall("joinText");
  return a + b;
}

}  // namespace console
