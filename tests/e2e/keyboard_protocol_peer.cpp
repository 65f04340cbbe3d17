/*
 * Plays the terminal's side of a keyboard protocol in which a program asks for its keys as CSI u
 * sequences. The program's output goes through see, which cuts out the CSI sequences and hands
 * them to act; act follows the screen in use, the stacks of flags and the counts, and adds the
 * replies. Typed bytes go through encode, which uses that state to pass them on unchanged or
 * rewrite them with report, so output must be seen before the keys that depend on it are encoded.
 */
#include "keyboard_protocol_peer.h"

#include <cctype>
#include <cstdlib>

namespace e2e {
namespace {

// A terminal keeps this many entries a stack and drops the oldest.
constexpr std::size_t MAX_STACK = 256;
// Longer sequences are none of the protocol's.
constexpr std::size_t MAX_SEQUENCE = 64;

// Bits of the modifier mask; report sends the mask plus one.
constexpr int SHIFT = 1, ALT = 2, CTRL = 4, CAPS_LOCK = 64, NUM_LOCK = 128;
constexpr int REPORT_ALL_KEYS = 8;

// A US layout's shifted symbols over the keys that carry them.
constexpr std::string_view SHIFTED = "!@#$%^&*()_+{}|:\"<>?~";
// Paired with SHIFTED by position, so both must keep the same length and order.
constexpr std::string_view UNSHIFTED = "1234567890-=[]\\;',./`";

int number(std::string_view digits, int fallback) {
  if (digits.empty()) return fallback;
  return std::atoi(std::string(digits).c_str());
}

}  // namespace

// Each screen has its own stack and only its top entry counts, so switching screens can change how
// keys are sent.
bool KeyboardProtocolPeer::reportsKeys() const {
  const std::vector<int>& stack = onAlternate_ ? alternate_ : main_;
  return !stack.empty() && (stack.back() & REPORT_ALL_KEYS) != 0;
}

// Ctrl+C is code 99 with mask 4 and gives ESC[99;5u. A plain a has text but no modifiers, so the
// middle field stays empty: ESC[97;;97u.
std::string KeyboardProtocolPeer::report(int code, int modifiers, char32_t text) const {
  modifiers |= (capsLock_ ? CAPS_LOCK : 0) | (numLock_ ? NUM_LOCK : 0);
  std::string bytes = "\x1b[" + std::to_string(code);
  if (modifiers != 0 || text != 0) bytes += ";" + (modifiers != 0 ? std::to_string(modifiers + 1) : "");
  if (text != 0) bytes += ";" + std::to_string(static_cast<unsigned long>(text));
  return bytes + "u";
}

std::string KeyboardProtocolPeer::encode(std::string_view typed) const {
  if (!reportsKeys()) return std::string(typed);
  std::string out;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto c = static_cast<unsigned char>(typed[i]);
    if (c == 0x1b) {
      if (i + 1 < typed.size() && (typed[i + 1] == '[' || typed[i + 1] == 'O')) {
        std::size_t j = i + 2;
        while (j < typed.size() && static_cast<unsigned char>(typed[j]) >= 0x20 &&
               static_cast<unsigned char>(typed[j]) <= 0x3f)
          ++j;
        // Already a sequence: it passes unchanged, final byte included.
        out += typed.substr(i, j + 1 - i);
        i = j;
      } else if (i + 1 < typed.size() && static_cast<unsigned char>(typed[i + 1]) >= 0x20 &&
                 static_cast<unsigned char>(typed[i + 1]) < 0x7f) {
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(typed[i + 1])));
        out += report(key, ALT, 0);
        ++i;
      } else {
        out += report(27, 0, 0);
      }
    } else if (c == '\r' || c == '\t' || c == 0x7f) {
      out += report(c, 0, 0);
    } else if (c == 0x08) {
      out += report('h', CTRL, 0);
    } else if (c >= 1 && c <= 26) {
      out += report('a' + c - 1, CTRL, 0);
    } else if (c >= 'a' && c <= 'z') {
      // Caps Lock changes the text only; the key code stays the small letter's.
      out += report(c, 0, capsLock_ ? c - 'a' + 'A' : c);
    } else if (c >= 'A' && c <= 'Z') {
      out += report(c - 'A' + 'a', SHIFT, capsLock_ ? c - 'A' + 'a' : c);
    } else if (const auto at = SHIFTED.find(static_cast<char>(c)); at != std::string_view::npos) {
      out += report(UNSHIFTED[at], SHIFT, c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += report(c, 0, c);
    } else if (c >= 0xc0) {
      // A character of another layout: its code point, its text.
      std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      // The mask keeps the lead byte's payload: C3 A9 gives 3, then 3 * 64 + 0x29 = 233.
      char32_t point = c & (0x3f >> (length - 1));
      for (std::size_t k = 1; k < length && i + k < typed.size(); ++k)
        point = (point << 6) | (static_cast<unsigned char>(typed[i + k]) & 0x3f);
      out += report(static_cast<int>(point), 0, point);
      i += length - 1;
    }
  }
  return out;
}

std::string KeyboardProtocolPeer::see(std::string_view output) {
  std::string answers;
  std::string text = partial_ + std::string(output);
  partial_.clear();
  std::size_t i = 0;
  while ((i = text.find('\x1b', i)) != std::string::npos) {
    if (i + 1 >= text.size()) {
      partial_ = text.substr(i);
      break;
    }
    if (text[i + 1] != '[') {
      ++i;
      continue;
    }
    std::size_t j = i + 2;
    while (j < text.size() && j - i < MAX_SEQUENCE &&
           static_cast<unsigned char>(text[j]) >= 0x20 && static_cast<unsigned char>(text[j]) <= 0x3f)
      ++j;
    if (j >= text.size()) {
      // Output may be split anywhere, so an unfinished sequence waits for the next call, unless it
      // has reached the limit.
      if (j - i < MAX_SEQUENCE) partial_ = text.substr(i);
      break;
    }
    act(std::string_view(text).substr(i + 2, j - i - 1), answers);
    i = j + 1;
  }
  return answers;
}

// One CSI sequence without its introducer: parameters and final byte.
void KeyboardProtocolPeer::act(std::string_view sequence, std::string& answers) {
  const char final = sequence.back();
  const std::string_view parameters = sequence.substr(0, sequence.size() - 1);
  if (parameters == "?1049" && (final == 'h' || final == 'l')) {
    onAlternate_ = final == 'h';
    return;
  }
  if (final != 'u' || parameters.empty()) return;
  const char marker = parameters[0];
  const std::string_view rest = parameters.substr(1);
  std::vector<int>& stack = current();
  if (marker == '?' && rest.empty()) {
    ++queries_;
    if (answers_) answers += "\x1b[?" + std::to_string(stack.empty() ? 0 : stack.back()) + "u";
  } else if (marker == '>') {
    // Counted even when the peer does not answer, though the stack then stays as it is.
    ++pushes_;
    if (!answers_) return;
    if (stack.size() == MAX_STACK) stack.erase(stack.begin());
    stack.push_back(number(rest, 0));
  } else if (marker == '<') {
    ++pops_;
    if (!answers_) return;
    // Without a number one entry goes; asking for more than there are just empties the stack.
    for (int n = number(rest, 1); n > 0 && !stack.empty(); --n) stack.pop_back();
  }
}

}  // namespace e2e
