// What the terminal can do, found once at start.
#pragma once

namespace platform {

struct TerminalTraits {
  int colours = 256;            // 8, 16 or 256 (from terminfo); 0: none, and noColor is set
  bool noColor = false;         // NO_COLOR is set: glyphs only
  bool linuxConsole = false;    // TERM=linux: its own cursor-shape sequence
  bool ambiguousWide = false;   // the terminal draws ambiguous-width glyphs two columns wide
};

}  // namespace platform
