// What the terminal can do, found once at start.
#pragma once

#include <array>
#include <string>

namespace terminal {

// How a terminal whose locale is not UTF-8 draws lines and blocks: with its
// alternate character set, as terminfo describes it.
struct NarrowCharset {
  std::string enable;  // enacs: sent once, at the start
  std::string enter;   // smacs
  std::string leave;   // rmacs
  // The byte the terminal takes in its alternate set for each VT100
  // line-drawing character (indexed by that character), 0 where it has none.
  std::array<char, 128> acs{};
};

struct TerminalTraits {
  int colours = 256;            // 8, 16 or 256 (from terminfo); 0: none, and noColor is set
  bool noColor = false;         // NO_COLOR is set: glyphs only
  bool linuxConsole = false;    // TERM=linux: its own cursor-shape sequence
  bool ambiguousWide = false;   // the terminal draws ambiguous-width glyphs two columns wide
  bool utf8 = true;             // the locale's character set is UTF-8; else ASCII and `narrow`
  NarrowCharset narrow;
};

}  // namespace terminal
