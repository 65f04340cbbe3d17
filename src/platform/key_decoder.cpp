#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

using console::KeyPress;

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr char CAN = '\x18';
constexpr char SUB = '\x1a';
// Parameters beyond these are read over and ignored.
constexpr std::size_t MAX_PARAMETERS = 16;
constexpr int MAX_PARAMETER = 9999;
// No key's sequence is longer. Past this a sequence is swallowed to its
// final byte without being kept, so a flood cannot grow the held bytes or
// be parsed again with every read.
constexpr std::size_t MAX_SEQUENCE_BYTES = 256;
// A terminal's answer string (a colour, a capability) is far shorter; one
// that never ends gives the keys typed after it back at this length.
constexpr std::size_t MAX_STRING_BYTES = 4096;
// The old mouse report: ESC [ M and three raw bytes, button and position.
constexpr std::size_t MOUSE_REPORT_BYTES = 3;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

// The scan codes a PC keyboard gives a key alone and with each modifier.
struct Variants {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr Variants UP{72, 72, 141, 152}, DOWN{80, 80, 145, 160}, LEFT{75, 75, 115, 155}, RIGHT{77, 77, 116, 157},
    HOME{71, 71, 119, 151}, END{79, 79, 117, 159}, PGUP{73, 73, 132, 153}, PGDN{81, 81, 118, 161},
    INS{82, 82, 146, 162}, DEL{83, 83, 147, 163};

constexpr Variants functionKey(int n) {
  if (n == 11) return {133, 135, 137, 139};
  if (n == 12) return {134, 136, 138, 140};
  const auto k = static_cast<std::uint8_t>(n);
  return {static_cast<std::uint8_t>(58 + k), static_cast<std::uint8_t>(83 + k), static_cast<std::uint8_t>(93 + k),
          static_cast<std::uint8_t>(103 + k)};
}

enum class Modifier { None, Shift, Ctrl, Alt };

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). Ctrl
// wins over Alt, Alt over Shift, as a PC keyboard's scan codes only know one.
Modifier xtermModifier(int parameter) {
  if (parameter <= 1) return Modifier::None;
  const int bits = parameter - 1;
  if (bits & 4) return Modifier::Ctrl;
  if (bits & (2 | 8)) return Modifier::Alt;
  if (bits & 1) return Modifier::Shift;
  return Modifier::None;
}

KeyPress pick(const Variants& v, Modifier m) {
  switch (m) {
    case Modifier::Shift: return extended(v.shift);
    case Modifier::Ctrl: return extended(v.ctrl);
    case Modifier::Alt: return extended(v.alt);
    case Modifier::None: break;
  }
  return extended(v.plain);
}

// Esc in front of a whole sequence (rxvt's Meta): the Alt form of the key.
KeyPress withAlt(KeyPress key) {
  if (key.kind != KeyPress::Kind::Extended) return key;
  static constexpr std::array<Variants, 10> EDITING{UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL};
  for (const auto& v : EDITING) {
    if (key.code == v.plain || key.code == v.shift) return extended(v.alt);
  }
  for (int n = 1; n <= 12; ++n) {
    const Variants v = functionKey(n);
    if (key.code == v.plain || key.code == v.shift) return extended(v.alt);
  }
  return key;
}

// Alt with a character key (the terminal sends Esc and the character): the
// scan code of the key that carries the character.
std::optional<KeyPress> altCharacter(char c) {
  static constexpr const char* ROWS[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t ROW_START[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    if (const char* at = std::strchr(ROWS[r], c); at != nullptr && c != '\0') {
      return extended(static_cast<std::uint8_t>(ROW_START[r] + (at - ROWS[r])));
    }
  }
  // Digits row with its shifted symbols, then the punctuation keys.
  static constexpr const char* DIGITS = "1234567890";
  static constexpr const char* SHIFTED_DIGITS = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) {
    if (c == DIGITS[i] || c == SHIFTED_DIGITS[i]) return extended(static_cast<std::uint8_t>(120 + i));
  }
  struct Punctuation {
    char plain, shifted;
    std::uint8_t scan;
  };
  static constexpr Punctuation KEYS[] = {{'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},
                                         {';', ':', 39},  {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43},
                                         {',', '<', 51},  {'.', '>', 52},  {'/', '?', 53}};
  for (const auto& k : KEYS) {
    if (c == k.plain || c == k.shifted) return extended(k.scan);
  }
  if (c == ' ') return ordinary(' ');
  return std::nullopt;
}

// The numbered keys of the "ESC [ n ~" form.
std::optional<Variants> tildeKey(int n) {
  switch (n) {
    case 1: case 7: return HOME;
    case 2: return INS;
    case 3: return DEL;
    case 4: case 8: return END;
    case 5: return PGUP;
    case 6: return PGDN;
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
    case 23: case 24: return functionKey(n - 12);
    default: return std::nullopt;
  }
}

// The cursor block's letters, shared by the CSI and SS3 forms.
std::optional<Variants> letterKey(char final) {
  switch (final) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'P': return functionKey(1);
    case 'Q': return functionKey(2);
    case 'R': return functionKey(3);
    case 'S': return functionKey(4);
    default: return std::nullopt;
  }
}

// rxvt's lower-case letters: Shift with CSI, Ctrl with SS3.
std::optional<Variants> rxvtArrow(char final) {
  switch (final) {
    case 'a': return UP;
    case 'b': return DOWN;
    case 'c': return RIGHT;
    case 'd': return LEFT;
    default: return std::nullopt;
  }
}

struct Step {
  bool complete = false;  // false: the rest has not arrived yet
  std::size_t length = 0;
  std::optional<KeyPress> key;
  std::optional<CursorReport> report;
  bool startsString = false;  // OSC, DCS, APC or PM: the rest is swallowed
};

Step needMore() { return {}; }
Step done(std::size_t length, std::optional<KeyPress> key = std::nullopt) { return {true, length, key, {}}; }

bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7e; }
bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }
bool isPrivateMarker(unsigned char b) { return b == '<' || b == '=' || b == '>' || b == '?'; }

}  // namespace

// What each byte does to a CSI or SS3 sequence in progress: one rule for
// reading a sequence and for swallowing one too long to keep.
SequenceBody::Next SequenceBody::next(unsigned char b) {
  if (ss3) {
    if (isDigit(b)) return Next::PARAMETER;
    return isFinal(b) ? Next::FINAL : Next::BREAKS;
  }
  if ((isDigit(b) || b == ';' || b == ':') && !intermediate) return Next::PARAMETER;
  if (b == '$' && !intermediate && !privateMarker) return Next::FINAL;  // rxvt's Shift form "ESC [ n $"
  if (b >= 0x20 && b <= 0x2f) {
    intermediate = true;
    return Next::PARAMETER;
  }
  return isFinal(b) ? Next::FINAL : Next::BREAKS;
}

// The body of an unfinished sequence as read so far, from its Esc on.
SequenceBody SequenceBody::of(std::string_view sequence) {
  std::size_t j = sequence.size() > 1 && sequence[1] == ESC ? 2 : 1;
  SequenceBody body;
  body.ss3 = j < sequence.size() && sequence[j] == 'O';
  ++j;
  if (!body.ss3 && j < sequence.size() && isPrivateMarker(static_cast<unsigned char>(sequence[j]))) {
    body.privateMarker = true;
    ++j;
  }
  for (; j < sequence.size(); ++j) body.next(static_cast<unsigned char>(sequence[j]));
  return body;
}

namespace {

Step control(unsigned char b) {
  if (b == 0) return done(1, extended(3));  // Ctrl+@ (Ctrl+2)
  if (b == 0x7f) return done(1, ordinary(8));  // the Backspace key
  return done(1, ordinary(b));
}

Step utf8(std::string_view s, std::size_t i, bool force) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length;
  char32_t value;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return done(1);
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return force ? done(k) : needMore();
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char from = k == 1 ? low : 0x80, to = k == 1 ? high : 0xbf;
    if (b < from || b > to) return done(k);  // broken: drop what came, look at b afresh
    value = (value << 6) | (b & 0x3f);
  }
  // Codes below 32 and 127 are keys of their own (Ctrl+letter, Enter,
  // Backspace); a typed glyph of theirs must not act as one.
  const auto code = unicodeToCp437(value);
  if (!code || *code < 32 || *code == 127) return done(length);
  return done(length, ordinary(*code));
}

Step csi(std::string_view s, std::size_t i, bool force) {
  std::size_t j = i + 2;
  if (j >= s.size()) return force ? done(2, extended(26)) : needMore();  // Alt+[
  if (s[j] == '[') {  // Linux console: F1..F5 as ESC [ [ A..E
    if (j + 1 >= s.size()) return force ? done(3) : needMore();
    const char c = s[j + 1];
    if (c >= 'A' && c <= 'E') return done(4, extended(functionKey(c - 'A' + 1).plain));
    return isFinal(static_cast<unsigned char>(c)) ? done(4) : done(3);
  }
  SequenceBody body;
  if (isPrivateMarker(static_cast<unsigned char>(s[j]))) {
    body.privateMarker = true;
    ++j;
  }
  std::vector<int> parameters{0};
  SequenceBody::Next next = SequenceBody::Next::PARAMETER;
  for (; j < s.size(); ++j) {
    const auto b = static_cast<unsigned char>(s[j]);
    next = body.next(b);
    if (next != SequenceBody::Next::PARAMETER) break;
    if (isDigit(b) && !body.intermediate) {
      parameters.back() = std::min(parameters.back() * 10 + (b - '0'), MAX_PARAMETER);
    } else if ((b == ';' || b == ':') && !body.intermediate) {
      if (parameters.size() < MAX_PARAMETERS) parameters.push_back(0);
    }
  }
  if (j >= s.size()) return force ? done(j - i) : needMore();
  if (next == SequenceBody::Next::BREAKS) return done(j - i);  // look at this byte afresh
  const auto final = static_cast<unsigned char>(s[j]);
  const bool privateMarker = body.privateMarker, intermediate = body.intermediate;
  const std::size_t length = j - i + 1;
  if (final == 'M' && j == i + 2) {
    // Its three bytes are any bytes: they must not type a key.
    if (s.size() - i >= length + MOUSE_REPORT_BYTES) return done(length + MOUSE_REPORT_BYTES);
    return force ? done(s.size() - i) : needMore();
  }
  if (privateMarker || intermediate) return done(length);

  const int first = parameters[0];
  const int modifier = parameters.size() > 1 ? parameters[1] : 1;
  if (final == 'R' && parameters.size() == 2 && first >= 2) {
    // A cursor position report; row 1 is left to F3 with a modifier.
    Step step = done(length);
    step.report = CursorReport{first, parameters[1]};
    return step;
  }
  if (auto key = letterKey(static_cast<char>(final)); key && first <= 1) {
    return done(length, pick(*key, xtermModifier(modifier)));
  }
  if (auto key = rxvtArrow(static_cast<char>(final))) return done(length, extended(key->plain));
  if (final == 'Z') return done(length, extended(15));  // Shift+Tab
  if (auto key = tildeKey(first)) {
    switch (final) {
      case '~': return done(length, pick(*key, xtermModifier(modifier)));
      case '^': return done(length, pick(*key, Modifier::Ctrl));
      case '@': return done(length, pick(*key, Modifier::Ctrl));
      case '$': return done(length, pick(*key, Modifier::Shift));
      default: break;
    }
  }
  return done(length);
}

Step ss3(std::string_view s, std::size_t i, bool force) {
  std::size_t j = i + 2;
  if (j >= s.size()) return force ? done(2, extended(24)) : needMore();  // Alt+O
  int modifier = 1;
  bool digits = false;
  // Some terminals put the modifier here: ESC O 5 D.
  SequenceBody body;
  body.ss3 = true;
  SequenceBody::Next next = SequenceBody::Next::PARAMETER;
  for (; j < s.size(); ++j) {
    next = body.next(static_cast<unsigned char>(s[j]));
    if (next != SequenceBody::Next::PARAMETER) break;
    modifier = std::min((digits ? modifier * 10 : 0) + (s[j] - '0'), MAX_PARAMETER);
    digits = true;
  }
  if (j >= s.size()) return force ? done(j - i) : needMore();
  if (next == SequenceBody::Next::BREAKS) return digits ? done(j - i) : done(2, extended(24));
  const auto final = static_cast<unsigned char>(s[j]);
  const std::size_t length = j - i + 1;
  if (auto key = letterKey(static_cast<char>(final))) return done(length, pick(*key, xtermModifier(modifier)));
  if (auto key = rxvtArrow(static_cast<char>(final))) return done(length, pick(*key, Modifier::Ctrl));
  // The numeric keypad in application mode.
  if (final == 'M') return done(length, ordinary(13));
  if (final == 'X') return done(length, ordinary('='));
  if (final >= 'j' && final <= 'y') return done(length, ordinary(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j'])));
  return done(length);
}

Step parse(std::string_view s, std::size_t i, bool force);

Step escape(std::string_view s, std::size_t i, bool force) {
  if (i + 1 >= s.size()) return force ? done(1, ordinary(27)) : needMore();
  const auto c = static_cast<unsigned char>(s[i + 1]);
  if (c == '[') return csi(s, i, force);
  if (c == 'O') return ss3(s, i, force);
  if (c == ']' || c == 'P' || c == '_' || c == '^') {
    // A string's introducer, unless nothing follows: then Alt with the key.
    if (i + 2 >= s.size()) return force ? done(2, altCharacter(static_cast<char>(c))) : needMore();
    Step step = done(2);
    step.startsString = true;
    return step;
  }
  if (c == ESC) {
    // ESC ESC [ ... is rxvt's Alt with a cursor or function key; any other
    // second Esc is a key of its own.
    if (i + 2 >= s.size()) return force ? done(1, ordinary(27)) : needMore();
    const char d = s[i + 2];
    if (d != '[' && d != 'O') return done(1, ordinary(27));
    Step inner = parse(s, i + 1, force);
    if (!inner.complete) return inner;
    // A terminal's answer carries no Alt: an Esc typed just before it is the
    // Esc key.
    if (inner.report) return done(1, ordinary(27));
    inner.length += 1;
    if (inner.key) inner.key = withAlt(*inner.key);
    return inner;
  }
  if (c >= 0x20 && c <= 0x7e) return done(2, altCharacter(static_cast<char>(c)));
  if (c == 0x7f || c == 0x08) return done(2, extended(14));  // Alt+Backspace
  if (c == '\r') return done(2, extended(28));                // Alt+Enter
  if (c == '\t') return done(2, extended(165));               // Alt+Tab
  // Esc followed by another control key or a character: two keys.
  return done(1, ordinary(27));
}

Step parse(std::string_view s, std::size_t i, bool force) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == ESC) return escape(s, i, force);
  if (b < 0x80) return control(b);
  return utf8(s, i, force);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMilliseconds) {
  if (bytes.empty()) return;
  held_.append(bytes);
  heldSince_ = nowMilliseconds;
  decode(false);
}

void KeyDecoder::expire(std::int64_t nowMilliseconds) {
  if (!held_.empty() && millisecondsToDeadline(nowMilliseconds) == 0) decode(true);
}

int KeyDecoder::millisecondsToDeadline(std::int64_t nowMilliseconds) const {
  // Whatever is held begins either with an Esc or with the first bytes of a
  // UTF-8 character: everything complete has been decoded.
  if (held_.empty() || held_[0] != ESC) return -1;
  const std::int64_t left = heldSince_ + LONE_ESC_MILLISECONDS - nowMilliseconds;
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, LONE_ESC_MILLISECONDS));
}

std::optional<console::KeyPress> KeyDecoder::takeKey() {
  if (keys_.empty()) return std::nullopt;
  const auto key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<CursorReport> KeyDecoder::takeCursorReport() {
  auto report = report_;
  report_.reset();
  return report;
}

// Consumes string bytes from `at` up to and with the terminator (BEL or
// ESC \; CAN and SUB cancel), or up to the bound. Any other Esc ends the
// string and starts a sequence of its own; an Esc last in what came waits
// for its next byte like any Esc, so a lone Esc key still arrives.
std::size_t KeyDecoder::swallowString(std::size_t at, bool force) {
  while (at < held_.size()) {
    const char b = held_[at];
    if (b == BEL || b == CAN || b == SUB) {
      swallowing_ = Swallowing::NOTHING;
      return at + 1;
    }
    if (b == ESC) {
      if (at + 1 >= held_.size() && !force) return at;
      swallowing_ = Swallowing::NOTHING;
      return at + 1 < held_.size() && held_[at + 1] == '\\' ? at + 2 : at;
    }
    if (++swallowed_ > MAX_STRING_BYTES) {
      swallowing_ = Swallowing::NOTHING;
      return at;
    }
    ++at;
  }
  return at;
}

// Consumes the rest of an overlong sequence up to and with its final
// byte; a byte that breaks it ends it unkept and is looked at afresh, as
// in a sequence of ordinary length.
std::size_t KeyDecoder::swallowToFinal(std::size_t at) {
  while (at < held_.size()) {
    const SequenceBody::Next next = swallowedBody_.next(static_cast<unsigned char>(held_[at]));
    if (next == SequenceBody::Next::PARAMETER) {
      ++at;
      continue;
    }
    swallowing_ = Swallowing::NOTHING;
    return next == SequenceBody::Next::FINAL ? at + 1 : at;
  }
  return at;
}

void KeyDecoder::decode(bool force) {
  std::size_t at = 0;
  while (at < held_.size()) {
    if (swallowing_ == Swallowing::STRING) {
      at = swallowString(at, force);
      if (swallowing_ == Swallowing::STRING) break;
      continue;
    }
    if (swallowing_ == Swallowing::TO_FINAL) {
      at = swallowToFinal(at);
      continue;
    }
    const Step step = parse(held_, at, force);
    if (!step.complete) {
      // Only parameter bytes can have made it this long: drop them and
      // swallow the rest as it comes.
      if (held_.size() - at > MAX_SEQUENCE_BYTES) {
        swallowing_ = Swallowing::TO_FINAL;
        swallowedBody_ = SequenceBody::of(std::string_view(held_).substr(at));
        at = held_.size();
      }
      break;
    }
    // Overlong is no key, whether it came whole or in pieces.
    if (step.key && step.length <= MAX_SEQUENCE_BYTES) keys_.push_back(*step.key);
    if (step.report) report_ = step.report;
    if (step.startsString) {
      swallowing_ = Swallowing::STRING;
      swallowed_ = 0;
    }
    at += step.length;
  }
  held_.erase(0, at);
}

}  // namespace platform
