// The game's cells as a terminal shows them: code page 437 glyphs in UTF-8,
// text colours mapped to ANSI, the 25 rows centred, 40-column mode drawn two
// terminal columns a cell at 80 columns or more. Only what changed since the
// last frame is sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/host.h"
#include "kit/display_record.h"
#include "terminal/escape_writer.h"
#include "terminal/terminal_traits.h"

namespace terminal {

using kit::DisplayRecord;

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

  // The terminal is too small for the screen: a notice stands instead.
  bool showsNotice() const { return !fits(); }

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
  // One terminal cell as it is wanted or as it was last sent.
  struct TermCell {
    char32_t glyph = 0;
    Ink ink;
    friend bool operator==(const TermCell&, const TermCell&) = default;
  };

  static constexpr int ROWS = console::SCREEN_ROWS;
  static constexpr int MAX_COLUMNS = console::MAX_SCREEN_COLUMNS;

  bool fits() const;
  int cellWidth() const;
  int shownRows() const;
  int leftMargin() const;
  int topMargin() const;
  // The drawn cells' width on the terminal: 40, or 80.
  int frameColumns() const;
  TermCell termCell(char32_t glyph, console::Cell colours) const;
  void placeCell(int row, int column);
  void rebuildWanted();
  void writePair(std::size_t at, int row, int column);
  void diffCells();
  void placeTerminalCursor();
  void showTooSmall();

  int terminalColumns_;
  int terminalRows_;
  TerminalTraits traits_;
  int startColumns_;
  DisplayRecord record_;

  bool bellWanted_ = false;
  bool bellRung_ = false;
  std::int64_t lastBell_ = 0;

  // Frames of the drawn cells alone (frameColumns() by shownRows()),
  // row-major, valid while the mode fits.
  std::vector<TermCell> wanted_;
  std::vector<TermCell> shown_;
  std::vector<bool> dirtyRows_;  // frame rows where wanted_ may differ from shown_
  bool wantedStale_ = true;   // geometry or border changed: rebuild wanted_
  bool fullRedraw_ = true;    // the terminal's contents are unknown
  bool messageShown_ = false;  // the too-small notice is on the terminal
  bool changed_ = true;       // something may differ from the terminal

  EscapeWriter writer_;
};

}  // namespace terminal
