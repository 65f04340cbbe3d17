// Turns the bytes a terminal sends for key presses into keys: control
// bytes, UTF-8 characters as their code page 437 codes, and the escape
// sequences of the common terminal families as extended keys with PC scan
// codes. The terminal's answers (strings, reports) and mouse reports are no
// keys and are swallowed whole. What it holds is bounded whatever arrives.
// Pure: no I/O, time comes in as arguments.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "terminal/keyboard_protocol.h"

namespace terminal {

// A terminal's answer to a cursor position request (1-based).
struct CursorReport {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

// The shape of a CSI or SS3 sequence read so far: enough to tell what its
// next byte does.
struct SequenceBody {
  enum class Next { PARAMETER, FINAL, BREAKS };
  bool ss3 = false;
  bool privateMarker = false;
  bool intermediate = false;
  Next next(unsigned char b);
  static SequenceBody of(std::string_view sequence);
};

class KeyDecoder {
 public:
  // An Esc with nothing after it for this long is the Esc key itself, not
  // the start of a sequence.
  static constexpr int LONE_ESC_MILLISECONDS = 25;

  // Bytes read from the terminal at `nowMilliseconds` (any monotonic origin).
  void feed(std::string_view bytes, std::int64_t nowMilliseconds);
  // Decides bytes held for the rest of an escape sequence once they have
  // waited LONE_ESC_MILLISECONDS: a lone Esc becomes code 27, a cut-off
  // sequence is dropped. A character's UTF-8 bytes cut apart by a slow link
  // wait for their rest however long it takes: alone they could never be a
  // key, and the next byte decides them.
  void expire(std::int64_t nowMilliseconds);
  // How long until expire() would decide held bytes; -1 when none wait on
  // the clock (always, under the keyboard protocol).
  int millisecondsToDeadline(std::int64_t nowMilliseconds) const;

  bool hasKey() const { return !keys_.empty(); }
  std::size_t keyCount() const { return keys_.size(); }
  std::optional<console::KeyPress> takeKey();
  // Whether a character was typed since the last call that gives no key
  // (one code page 437 lacks, or the glyph of a control code): the host
  // rings its bell for it, as for any key refused.
  bool takeRefusal();
  // The latest cursor position report seen among the input, once.
  std::optional<CursorReport> takeCursorReport();
  // The flags of the latest answer to the keyboard protocol's query
  // (CSI ? u), once: the terminal speaks the protocol.
  std::optional<int> takeKeyboardProtocolAnswer();
  // The keyboard protocol's letters and keypad keys follow the game's locks
  // from now on (ProtocolKeys::forceCapitals). Other keys are as typed.
  void forceCapitals();
  // The terminal sends every key, Esc included, as a whole sequence from
  // now on: a lone Esc byte is never the Esc key, so a sequence a slow link
  // cut apart waits for its rest however long it takes (bounded by length,
  // as ever), never on the lone-Esc clock.
  void useKeyboardProtocol();

 private:
  enum class Swallowing { NOTHING, STRING, TO_FINAL };

  void decode(bool force);
  std::size_t swallowString(std::size_t at, bool force);
  std::size_t swallowToFinal(std::size_t at);

  std::string held_;
  Swallowing swallowing_ = Swallowing::NOTHING;
  std::size_t swallowed_ = 0;  // string bytes so far
  SequenceBody swallowedBody_;
  std::int64_t heldSince_ = 0;
  std::deque<console::KeyPress> keys_;
  std::optional<CursorReport> report_;
  std::optional<int> protocolFlags_;
  ProtocolKeys protocolKeys_;
  bool protocol_ = false;
  bool refused_ = false;
};

}  // namespace terminal
