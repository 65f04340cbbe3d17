#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/pc_keys.h"
#include "kit/cp437.h"
#include "kit/utf8.h"
#include "terminal/keyboard_protocol.h"

namespace terminal {

using kit::Utf8Decoded;
using kit::decodeUtf8;
using kit::typedCode;
namespace {

using console::KeyPress;
using console::PcKey;
using console::PcModifier;
using console::PcKeyForms;
using console::functionKey;
using console::mainKeyOf;
using console::pcKey;

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr char CAN = '\x18';
constexpr char SUB = '\x1a';
// Parameters beyond these are read over and ignored.
constexpr std::size_t MAX_PARAMETERS = 16;
constexpr std::size_t MAX_SUBPARAMETERS = 4;
// Large enough for the keyboard protocol's key codes and any character.
constexpr int MAX_PARAMETER = 0x10ffff;
// No key's sequence is longer. Past this a sequence is swallowed to its
// final byte without being kept, so a flood cannot grow the held bytes or
// be parsed again with every read.
constexpr std::size_t MAX_SEQUENCE_BYTES = 256;
// A terminal's answer string (a colour, a capability) is far shorter; one
// that never ends gives the keys typed after it back at this length.
constexpr std::size_t MAX_STRING_BYTES = 4096;
// The keyboard protocol's event type of a key let go.
constexpr int RELEASE_EVENT = 3;
// The old mouse report: ESC [ M and three raw bytes, button and position.
constexpr std::size_t MOUSE_REPORT_BYTES = 3;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }

KeyPress form(PcKey key, PcModifier modifier) { return *pcKey(key).with(modifier); }
KeyPress plain(PcKey key) { return form(key, PcModifier::NONE); }

// The modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Super, 64 Caps
// Lock, 128 Num Lock).
PcModifier xtermModifier(int parameter) { return pcModifierOf(parameter > 1 ? parameter - 1 : 0); }

// Esc in front of a whole sequence (rxvt's Meta): the Alt form of the key.
KeyPress withAlt(KeyPress key) {
  if (key.kind != KeyPress::Kind::Extended) return key;
  static constexpr PcKey SEQUENCE_KEYS[] = {
      PcKey::UP,  PcKey::DOWN, PcKey::LEFT, PcKey::RIGHT, PcKey::HOME, PcKey::END, PcKey::PAGE_UP, PcKey::PAGE_DOWN,
      PcKey::INSERT, PcKey::DELETE, PcKey::F1, PcKey::F2, PcKey::F3, PcKey::F4, PcKey::F5, PcKey::F6,
      PcKey::F7, PcKey::F8, PcKey::F9, PcKey::F10, PcKey::F11, PcKey::F12};
  for (const PcKey k : SEQUENCE_KEYS) {
    const PcKeyForms& forms = pcKey(k);
    if (key == forms.plain || key == forms.shift) return *forms.alt;
  }
  return key;
}

// Alt with a character key (the terminal sends Esc and the character): the
// Alt form of the key that carries the character.
std::optional<KeyPress> altCharacter(char c) {
  if (const auto key = mainKeyOf(static_cast<unsigned char>(c))) return pcKey(*key).alt;
  return std::nullopt;
}

// The numbered keys of the "ESC [ n ~" form.
std::optional<PcKey> tildeKey(int n) {
  switch (n) {
    case 1: case 7: return PcKey::HOME;
    case 2: return PcKey::INSERT;
    case 3: return PcKey::DELETE;
    case 4: case 8: return PcKey::END;
    case 5: return PcKey::PAGE_UP;
    case 6: return PcKey::PAGE_DOWN;
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
    case 23: case 24: return functionKey(n - 12);
    default: return std::nullopt;
  }
}

// The cursor block's letters, shared by the CSI and SS3 forms.
std::optional<PcKey> letterKey(char final) {
  switch (final) {
    case 'A': return PcKey::UP;
    case 'B': return PcKey::DOWN;
    case 'C': return PcKey::RIGHT;
    case 'D': return PcKey::LEFT;
    case 'H': return PcKey::HOME;
    case 'F': return PcKey::END;
    case 'P': return PcKey::F1;
    case 'Q': return PcKey::F2;
    case 'R': return PcKey::F3;
    case 'S': return PcKey::F4;
    default: return std::nullopt;
  }
}

// rxvt's lower-case letters: Shift with CSI, Ctrl with SS3.
std::optional<PcKey> rxvtArrow(char final) {
  switch (final) {
    case 'a': return PcKey::UP;
    case 'b': return PcKey::DOWN;
    case 'c': return PcKey::RIGHT;
    case 'd': return PcKey::LEFT;
    default: return std::nullopt;
  }
}

struct Step {
  bool complete = false;  // false: the rest has not arrived yet
  std::size_t length = 0;
  std::optional<KeyPress> key;
  std::optional<CursorReport> report;
  bool startsString = false;  // OSC, DCS, APC or PM: the rest is swallowed
  std::optional<KeyReport> keyReport;  // the keyboard protocol's: the decoder's locks decide it
  std::optional<int> modifierBits;     // of a CSI key with modifiers: the locks it shows
  std::optional<int> protocolFlags;    // the answer to the keyboard protocol's query
  bool refused = false;                // a character typed that gives no key
};

// The parameters of a CSI sequence: fields split by ';', each of
// sub-parameters split by ':'; an empty one reads as 0.
struct Parameters {
  struct Field {
    std::array<int, MAX_SUBPARAMETERS> values{};
    std::size_t count = 1;
  };
  std::array<Field, MAX_PARAMETERS> fields{};
  std::size_t count = 1;

  int at(std::size_t field, std::size_t sub = 0) const {
    return field < count && sub < fields[field].count ? fields[field].values[sub] : 0;
  }
  void digit(int d) {
    int& value = fields[count - 1].values[fields[count - 1].count - 1];
    value = std::min(value * 10 + d, MAX_PARAMETER);
  }
  void nextField() {
    if (count < MAX_PARAMETERS) fields[count++] = Field{};
  }
  void nextSub() {
    Field& field = fields[count - 1];
    if (field.count < MAX_SUBPARAMETERS) field.values[field.count++] = 0;
  }
};

Step needMore() { return {}; }
Step done(std::size_t length, std::optional<KeyPress> key = std::nullopt) {
  Step step;
  step.complete = true;
  step.length = length;
  step.key = key;
  return step;
}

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
  if (b == 0) return done(1, form(PcKey::DIGIT_2, PcModifier::CTRL));  // Ctrl+@
  if (b == 0x7f) return done(1, plain(PcKey::BACKSPACE));
  return done(1, ordinary(b));
}

Step utf8(std::string_view s, std::size_t i, bool force) {
  const Utf8Decoded decoded = decodeUtf8(s, i);
  if (decoded.cutOff) return force ? done(decoded.length) : needMore();
  if (!decoded.character) return done(decoded.length);  // broken: drop what came, look afresh
  const std::size_t length = decoded.length;
  const auto code = typedCode(*decoded.character);
  if (!code) {
    Step step = done(length);
    step.refused = true;
    return step;
  }
  return done(length, ordinary(*code));
}

Step csi(std::string_view s, std::size_t i, bool force) {
  std::size_t j = i + 2;
  if (j >= s.size()) return force ? done(2, altCharacter('[')) : needMore();
  if (s[j] == '[') {  // Linux console: F1..F5 as ESC [ [ A..E
    if (j + 1 >= s.size()) return force ? done(3) : needMore();
    const char c = s[j + 1];
    if (c >= 'A' && c <= 'E') return done(4, plain(functionKey(c - 'A' + 1)));
    return isFinal(static_cast<unsigned char>(c)) ? done(4) : done(3);
  }
  SequenceBody body;
  char marker = 0;
  if (isPrivateMarker(static_cast<unsigned char>(s[j]))) {
    body.privateMarker = true;
    marker = s[j];
    ++j;
  }
  Parameters parameters;
  SequenceBody::Next next = SequenceBody::Next::PARAMETER;
  for (; j < s.size(); ++j) {
    const auto b = static_cast<unsigned char>(s[j]);
    next = body.next(b);
    if (next != SequenceBody::Next::PARAMETER) break;
    if (body.intermediate) continue;
    if (isDigit(b)) parameters.digit(b - '0');
    if (b == ';') parameters.nextField();
    if (b == ':') parameters.nextSub();
  }
  if (j >= s.size()) return force ? done(j - i) : needMore();
  if (next == SequenceBody::Next::BREAKS) return done(j - i);  // look at this byte afresh
  const auto final = static_cast<unsigned char>(s[j]);
  const std::size_t length = j - i + 1;
  if (final == 'M' && j == i + 2) {
    // Its three bytes are any bytes: they must not type a key.
    if (s.size() - i >= length + MOUSE_REPORT_BYTES) return done(length + MOUSE_REPORT_BYTES);
    return force ? done(s.size() - i) : needMore();
  }
  if (marker == '?' && final == 'u' && !body.intermediate) {
    Step step = done(length);
    step.protocolFlags = parameters.at(0);
    return step;
  }
  if (body.privateMarker || body.intermediate) return done(length);

  const int first = parameters.at(0);
  const int modifier = parameters.count > 1 ? parameters.at(1) : 1;
  if (final == 'R' && parameters.count == 2 && first >= 2) {
    // A cursor position report; row 1 is left to F3 with a modifier.
    Step step = done(length);
    step.report = CursorReport{first, parameters.at(1)};
    return step;
  }
  // The event type after the modifiers, which the game never asks for but
  // a terminal may send anyway: a release is no key (nor news of the
  // locks), a repeat a press, as a PC key held down repeats.
  if (parameters.at(1, 1) == RELEASE_EVENT) return done(length);
  if (final == 'u') {
    Step step = done(length);
    step.keyReport = KeyReport{first, modifier > 1 ? modifier - 1 : 0, static_cast<char32_t>(parameters.at(2))};
    return step;
  }
  Step step = done(length);
  if (auto key = letterKey(static_cast<char>(final)); key && first <= 1) {
    step.key = form(*key, xtermModifier(modifier));
  } else if (auto arrow = rxvtArrow(static_cast<char>(final))) {
    return done(length, plain(*arrow));
  } else if (final == 'Z') {
    return done(length, form(PcKey::TAB, PcModifier::SHIFT));
  } else if (auto numbered = tildeKey(first)) {
    switch (final) {
      case '~': step.key = form(*numbered, xtermModifier(modifier)); break;
      case '^': return done(length, form(*numbered, PcModifier::CTRL));
      case '@': return done(length, form(*numbered, PcModifier::CTRL));
      case '$': return done(length, form(*numbered, PcModifier::SHIFT));
      default: return done(length);
    }
  } else {
    return done(length);
  }
  // A terminal that speaks the keyboard protocol shows its locks here too.
  step.modifierBits = modifier > 1 ? modifier - 1 : 0;
  return step;
}

Step ss3(std::string_view s, std::size_t i, bool force) {
  std::size_t j = i + 2;
  if (j >= s.size()) return force ? done(2, altCharacter('O')) : needMore();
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
  if (next == SequenceBody::Next::BREAKS) return digits ? done(j - i) : done(2, altCharacter('O'));
  const auto final = static_cast<unsigned char>(s[j]);
  const std::size_t length = j - i + 1;
  if (auto key = letterKey(static_cast<char>(final))) return done(length, form(*key, xtermModifier(modifier)));
  if (auto key = rxvtArrow(static_cast<char>(final))) return done(length, form(*key, PcModifier::CTRL));
  // The numeric keypad in application mode.
  if (final == 'M') return done(length, plain(PcKey::KEYPAD_ENTER));
  if (final == 'X') return done(length, ordinary('='));
  if (final >= 'j' && final <= 'y') return done(length, ordinary(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j'])));
  return done(length);
}

Step parse(std::string_view s, std::size_t i, bool force);

// Whether `first` can begin the string of a terminal's answer after the
// introducer: an OSC answer starts with its number, a DCS answer with the
// parameters or marks of the version, status and capability answers, an
// APC answer with the graphics answer's G. Nothing answers in a PM.
bool startsAnswer(char introducer, unsigned char first) {
  switch (introducer) {
    case ']': return isDigit(first);
    case 'P': return isDigit(first) || std::string_view(";>=!$+").find(static_cast<char>(first)) != std::string_view::npos;
    case '_': return first == 'G';
    default: return false;
  }
}

Step escape(std::string_view s, std::size_t i, bool force) {
  if (i + 1 >= s.size()) return force ? done(1, ordinary(27)) : needMore();
  const auto c = static_cast<unsigned char>(s[i + 1]);
  if (c == '[') return csi(s, i, force);
  if (c == 'O') return ss3(s, i, force);
  if (c == ']' || c == 'P' || c == '_' || c == '^') {
    // Alt with one of these keys looks like a string's introducer; taken
    // for one, the string would swallow what is typed after it. A string
    // starts only where the next byte begins a terminal's answer.
    if (c == '^') return done(2, altCharacter('^'));
    if (i + 2 >= s.size()) return force ? done(2, altCharacter(static_cast<char>(c))) : needMore();
    if (!startsAnswer(static_cast<char>(c), static_cast<unsigned char>(s[i + 2]))) {
      return done(2, altCharacter(static_cast<char>(c)));
    }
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
    // Esc key. Unless the two are more than is held: in pieces that much is
    // dropped, Esc and all, so whole it must be too.
    if (inner.report && inner.length < MAX_SEQUENCE_BYTES) return done(1, ordinary(27));
    inner.length += 1;
    if (inner.key) inner.key = withAlt(*inner.key);
    return inner;
  }
  if (c >= 0x20 && c <= 0x7e) return done(2, altCharacter(static_cast<char>(c)));
  if (c == 0x7f || c == 0x08) return done(2, form(PcKey::BACKSPACE, PcModifier::ALT));
  if (c == '\r') return done(2, form(PcKey::ENTER, PcModifier::ALT));
  if (c == '\t') return done(2, form(PcKey::TAB, PcModifier::ALT));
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
  if (protocol_) return -1;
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

std::optional<int> KeyDecoder::takeKeyboardProtocolAnswer() {
  auto flags = protocolFlags_;
  protocolFlags_.reset();
  return flags;
}

bool KeyDecoder::takeRefusal() { return std::exchange(refused_, false); }

void KeyDecoder::forceCapitals() { protocolKeys_.forceCapitals(); }

void KeyDecoder::useKeyboardProtocol() { protocol_ = true; }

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
    // Overlong counts for nothing, key or answer, whether it came whole or
    // in pieces: in pieces it cannot be held, so whole it must not count.
    if (step.length <= MAX_SEQUENCE_BYTES) {
      if (step.modifierBits) protocolKeys_.noteLocks(*step.modifierBits);
      const auto key = step.keyReport ? protocolKeys_.keyOf(*step.keyReport) : step.key;
      if (key) keys_.push_back(*key);
      if (step.refused || (!key && step.keyReport && step.keyReport->typesCharacter())) refused_ = true;
      if (step.report) report_ = step.report;
      if (step.protocolFlags) protocolFlags_ = step.protocolFlags;
    }
    if (step.startsString) {
      swallowing_ = Swallowing::STRING;
      swallowed_ = 0;
    }
    at += step.length;
  }
  held_.erase(0, at);
}

}  // namespace terminal
