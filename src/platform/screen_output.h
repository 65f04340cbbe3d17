// The game's cells as a terminal shows them: code page 437 glyphs in UTF-8,
// CGA colours mapped to ANSI, the 25 rows centred, 40-column mode drawn two
// terminal columns a cell at 80 columns or more. Only what changed since the
// last frame is sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/host.h"

namespace platform {

// What the terminal can do, found once at start.
struct TerminalTraits {
  int colours = 256;            // 8, 16 or 256 (from terminfo)
  bool noColor = false;         // NO_COLOR is set: glyphs only
  bool linuxConsole = false;    // TERM=linux: its own cursor-shape sequence
  bool ambiguousWide = false;   // the terminal draws ambiguous-width glyphs two columns wide
};

class ScreenOutput : public console::Display {
 public:
  ScreenOutput(int terminalColumns, int terminalRows, TerminalTraits traits);

  // console::Display: record only.
  int startColumns() const override;
  void setColumns(int columns) override;
  void putCell(int row, int column, console::Cell cell) override;
  void placeCursor(int row, int column, console::CursorLook look) override;
  void setBorder(int colour) override;
  void ringBell() override;

  // The terminal changed size: the next render redraws everything.
  void resize(int terminalColumns, int terminalRows);
  // The terminal's contents are unknown (after a stop and continue): the
  // next render redraws everything.
  void invalidate();
  // The bytes that bring the terminal up to date with the recorded state;
  // empty when nothing changed. `nowMilliseconds` (any monotonic origin)
  // paces the bell: at most one per 100 ms.
  std::string render(std::int64_t nowMilliseconds);

 private:
  // (state: see screen_output.cpp)
};

}  // namespace platform
