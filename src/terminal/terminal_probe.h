// What the terminal is: its size, what terminfo says of its colours, and
// (by asking it) whether it draws ambiguous-width glyphs two columns wide.
#pragma once

#include <functional>
#include <string_view>

#include "terminal/key_decoder.h"
#include "terminal/terminal_traits.h"

namespace terminal {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

class TerminalProbe {
 public:
  // Writes bytes to the terminal; false when they could not all go.
  using Send = std::function<bool(std::string_view)>;

  TerminalProbe(int input, int output);

  // 80 x 24 where the terminal does not say.
  TerminalSize size() const;
  // From TERM, NO_COLOR, the locale and terminfo; ambiguousWide is left
  // false.
  TerminalTraits traits() const;
  // Prints a glyph on row 2 of a terminal of `rows` rows and asks where the
  // cursor went, and in the same write for the keyboard protocol's flags.
  // Keys typed meanwhile, and the protocol's answer, go to `decoder` as
  // usual. False when the terminal does not answer in time, and without
  // `utf8` (then only the query is sent: the glyph's bytes would be
  // controls to an 8-bit terminal).
  bool drawsAmbiguousWide(int rows, bool utf8, KeyDecoder& decoder, const Send& send) const;

 private:
  int input_;
  int output_;
};

}  // namespace terminal
