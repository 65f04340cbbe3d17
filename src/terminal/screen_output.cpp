#include "terminal/screen_output.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "kit/cp437.h"

namespace terminal {

using kit::cp437ToUnicode;
namespace {

// Stands in the frame of what was sent for a cell whose contents the
// terminal may hold anything in; it never equals a wanted cell.
constexpr char32_t UNKNOWN_GLYPH = 0xffffffff;
// The right half of a doubled cell whose glyph the terminal may draw two
// columns wide: it is sent as a space before the glyph, which then covers it.
constexpr char32_t COVERED_GLYPH = 0xfffffffe;

constexpr int BELL_INTERVAL_MILLISECONDS = 100;

bool isBlank(char32_t glyph) { return glyph == U' ' || glyph == COVERED_GLYPH; }
bool isAscii(char32_t glyph) { return glyph < 0x80; }

// The glyph a cell code shows; codes 0 and 255 are plain blanks.
char32_t glyphOf(std::uint8_t code) {
  if (code == 0 || code == 255) return U' ';
  return cp437ToUnicode(code);
}

// A 40-column cell drawn two terminal columns wide: what each half shows so
// that lines, blocks and shades run on across the two halves.
std::pair<char32_t, char32_t> doubledGlyphs(std::uint8_t code) {
  switch (code) {
    // single horizontal stroke to the right
    case 192: case 193: case 194: case 195: case 196: case 197: case 218:
    case 199: case 208: case 210: case 211: case 214: case 215:
      return {glyphOf(code), U'─'};
    // double horizontal stroke to the right
    case 198: case 200: case 201: case 202: case 203: case 204: case 205:
    case 206: case 207: case 209: case 212: case 213: case 216:
      return {glyphOf(code), U'═'};
    case 176: case 177: case 178: case 219: case 220: case 223:
      return {glyphOf(code), glyphOf(code)};
    case 221:  // left half block: the whole left column
      return {U'█', U' '};
    case 222:  // right half block: the whole right column
      return {U' ', U'█'};
    default:
      return {glyphOf(code), U' '};
  }
}

}  // namespace

ScreenOutput::ScreenOutput(int terminalColumns, int terminalRows, TerminalTraits traits)
    : terminalColumns_(std::max(terminalColumns, 0)),
      terminalRows_(std::max(terminalRows, 0)),
      traits_(traits),
      startColumns_(terminalColumns >= MAX_COLUMNS ? MAX_COLUMNS : 40),
      record_(startColumns_),
      writer_(traits) {
  writer_.setTerminalSize(terminalColumns_, terminalRows_);
}

// --- what the game asks for ----------------------------------------------------

int ScreenOutput::startColumns() const { return startColumns_; }

void ScreenOutput::setColumns(int columns) {
  if (!record_.setColumns(columns)) return;
  wantedStale_ = true;
  fullRedraw_ = true;
  changed_ = true;
}

void ScreenOutput::putCell(int row, int column, console::Cell cell) {
  if (!record_.putCell(row, column, cell)) return;
  changed_ = true;
  if (!wantedStale_ && fits()) placeCell(row, column);
}

void ScreenOutput::placeCursor(int row, int column, console::CursorLook look) {
  record_.placeCursor(row, column, look);
  changed_ = true;
}

void ScreenOutput::setBorder(int colour) {
  if (!record_.setBorder(colour)) return;
  // The margins are not kept cell by cell: they are cleared anew.
  wantedStale_ = true;
  fullRedraw_ = true;
  changed_ = true;
}

void ScreenOutput::ringBell() { bellWanted_ = true; }

void ScreenOutput::resize(int terminalColumns, int terminalRows) {
  terminalColumns_ = std::max(terminalColumns, 0);
  terminalRows_ = std::max(terminalRows, 0);
  writer_.setTerminalSize(terminalColumns_, terminalRows_);
  wantedStale_ = true;
  fullRedraw_ = true;
  messageShown_ = false;
  changed_ = true;
}

void ScreenOutput::invalidate() {
  fullRedraw_ = true;
  messageShown_ = false;
  changed_ = true;
}

// --- geometry -------------------------------------------------------------------

bool ScreenOutput::fits() const { return terminalColumns_ >= record_.columns() && terminalRows_ >= ROWS - 1; }

// At 80 terminal columns or more a 40-column cell is drawn two columns wide.
int ScreenOutput::cellWidth() const { return record_.columns() == 40 && terminalColumns_ >= MAX_COLUMNS ? 2 : 1; }

// Row 25, which the game leaves blank, gives way on a 24-row terminal.
int ScreenOutput::shownRows() const { return terminalRows_ >= ROWS ? ROWS : ROWS - 1; }

int ScreenOutput::leftMargin() const { return (terminalColumns_ - record_.columns() * cellWidth()) / 2; }

int ScreenOutput::topMargin() const { return (terminalRows_ - shownRows()) / 2; }

int ScreenOutput::frameColumns() const { return record_.columns() * cellWidth(); }

// --- the wanted frame -------------------------------------------------------------

ScreenOutput::TermCell ScreenOutput::termCell(char32_t glyph, console::Cell colours) const {
  TermCell cell;
  cell.glyph = glyph;
  if (traits_.noColor) {
    cell.ink.foreground = Ink::ANY_COLOUR;
    return cell;
  }
  cell.ink.background = colours.background();
  // A blank shows no ink, so its foreground and blink do not matter.
  if (isBlank(glyph)) {
    cell.ink.foreground = Ink::ANY_COLOUR;
  } else {
    cell.ink.foreground = colours.foreground();
    cell.ink.blink = colours.blinks();
  }
  return cell;
}

void ScreenOutput::placeCell(int row, int column) {
  if (row > shownRows()) return;
  const console::Cell cell = record_.cell(row, column);
  const int width = cellWidth();
  const std::size_t at =
      static_cast<std::size_t>(row - 1) * frameColumns() + static_cast<std::size_t>(column - 1) * width;
  dirtyRows_[static_cast<std::size_t>(row - 1)] = true;
  if (width == 1) {
    wanted_[at] = termCell(glyphOf(cell.code), cell);
    return;
  }
  auto [left, right] = doubledGlyphs(cell.code);
  // A terminal that draws this glyph two columns wide gets it alone over
  // both halves; one that draws it narrow shows a blank right half.
  if (traits_.ambiguousWide && !isAscii(left)) right = COVERED_GLYPH;
  wanted_[at] = termCell(left, cell);
  wanted_[at + 1] = termCell(right, cell);
}

void ScreenOutput::rebuildWanted() {
  wantedStale_ = false;
  if (!fits()) return;
  // Only the drawn cells are kept, however large the terminal: every one of
  // them is placed below.
  const std::size_t size = static_cast<std::size_t>(frameColumns()) * shownRows();
  wanted_.assign(size, TermCell{});
  dirtyRows_.assign(static_cast<std::size_t>(shownRows()), true);
  if (shown_.size() != size) {
    shown_.assign(size, TermCell{UNKNOWN_GLYPH, Ink{}});
    fullRedraw_ = true;
  }
  for (int row = 1; row <= shownRows(); ++row) {
    for (int column = 1; column <= record_.columns(); ++column) placeCell(row, column);
  }
}

// --- sending ---------------------------------------------------------------------

// A doubled cell whose glyph may come out two columns wide: blank the right
// half first, then draw the glyph from the left half over it. `at` is its
// left half in the frame, row and column its place on the terminal.
void ScreenOutput::writePair(std::size_t at, int row, int column) {
  writer_.applyPen(wanted_[at].ink);
  writer_.moveTo(row, column + 1);
  writer_.writeGlyph(row, column + 1, U' ');
  writer_.moveTo(row, column);
  writer_.writeGlyph(row, column, wanted_[at].glyph);
  shown_[at] = wanted_[at];
  shown_[at + 1] = wanted_[at + 1];
}

void ScreenOutput::diffCells() {
  const int width = frameColumns();
  const int left = leftMargin();
  for (int y = 0; y < shownRows(); ++y) {
    if (!dirtyRows_[static_cast<std::size_t>(y)]) continue;
    dirtyRows_[static_cast<std::size_t>(y)] = false;
    const std::size_t rowStart = static_cast<std::size_t>(y) * width;
    const int row = topMargin() + y + 1;  // on the terminal
    for (int x = 0; x < width; ++x) {
      const std::size_t at = rowStart + x;
      const int column = left + x + 1;  // on the terminal
      if (x + 1 < width && wanted_[at + 1].glyph == COVERED_GLYPH) {
        if (wanted_[at] != shown_[at] || wanted_[at + 1] != shown_[at + 1]) writePair(at, row, column);
        ++x;
        continue;
      }
      if (wanted_[at] == shown_[at]) continue;

      const TermCell& cell = wanted_[at];
      // Rewriting a short run of unchanged plain cells can be cheaper than
      // moving over them.
      bool bridged = false;
      if (writer_.cursorKnown() && writer_.cursorRow() == row && writer_.cursorColumn() > left &&
          writer_.cursorColumn() < column && column - writer_.cursorColumn() <= 8) {
        const std::size_t gapStart = rowStart + (writer_.cursorColumn() - left - 1);
        bool plain = true;
        for (std::size_t g = gapStart; g < at && plain; ++g) {
          plain = wanted_[g] == shown_[g] && isAscii(wanted_[g].glyph) && writer_.penFits(wanted_[g].ink);
        }
        if (plain && at - gapStart <= writer_.moveCost(row, column)) {
          std::string gap;
          for (std::size_t g = gapStart; g < at; ++g) gap += static_cast<char>(wanted_[g].glyph);
          writer_.writePlain(gap);
          bridged = true;
        }
      }
      if (!bridged) writer_.moveTo(row, column);
      writer_.applyPen(cell.ink);
      writer_.writeGlyph(row, column, cell.glyph == COVERED_GLYPH ? U' ' : cell.glyph);
      shown_[at] = cell;
    }
  }
}

void ScreenOutput::placeTerminalCursor() {
  const int row = std::min(record_.screen().cursorRow, shownRows());
  writer_.moveTo(topMargin() + row, leftMargin() + (record_.screen().cursorColumn - 1) * cellWidth() + 1);
  if (record_.screen().cursor.visible) {
    writer_.showCursor(record_.screen().cursor);
  } else {
    writer_.hideCursor();
  }
}

namespace {

// The longest of `forms` that fits in `width` columns, else the last one
// cut to fit.
std::string longestFitting(std::initializer_list<std::string> forms, int width) {
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) <= width) return form;
  }
  std::string last = *std::prev(forms.end());
  last.resize(static_cast<std::size_t>(std::max(width, 0)));
  return last;
}

}  // namespace

void ScreenOutput::showTooSmall() {
  // The longest form that fits: a cut-off sentence would hide the size.
  const std::string needed = std::to_string(record_.columns()) + " x 24";
  const std::string now = std::to_string(terminalColumns_) + " x " + std::to_string(terminalRows_);
  const std::string notice = longestFitting(
      {"KRAWLS needs " + needed + ", this terminal is " + now, "needs " + needed + ", is " + now, needed},
      terminalColumns_);
  // Keys go nowhere while the notice stands, but Ctrl+C: a player who
  // cannot enlarge the terminal still has a way out.
  const std::string hint = longestFitting({"Enlarge it, or press Ctrl+C to quit", "Ctrl+C quits", ""}, terminalColumns_);

  writer_.clearScreen();
  const int middle = (terminalRows_ + 1) / 2;
  auto centre = [&](int row, const std::string& text) {
    if (row < 1 || row > terminalRows_ || text.empty()) return;
    writer_.moveTo(row, (terminalColumns_ - static_cast<int>(text.size())) / 2 + 1);
    writer_.writeLoose(text);
  };
  centre(middle, notice);
  centre(middle + 2 <= terminalRows_ ? middle + 2 : middle + 1, hint);
  messageShown_ = true;
  // Whatever the notice covered is drawn anew once the terminal is large
  // enough.
  fullRedraw_ = true;
}

std::string ScreenOutput::render(std::int64_t nowMilliseconds) {
  if (changed_) {
    changed_ = false;
    if (wantedStale_) rebuildWanted();
    if (!fits()) {
      if (!messageShown_) showTooSmall();
    } else {
      if (fullRedraw_) {
        fullRedraw_ = false;
        messageShown_ = false;
        shown_.assign(wanted_.size(), TermCell{UNKNOWN_GLYPH, Ink{}});
        dirtyRows_.assign(static_cast<std::size_t>(shownRows()), true);
        writer_.startOver();
        // The margins in the border's colour, cleared rather than drawn
        // cell by cell (the terminal fills erased cells with the pen's
        // background).
        if (frameColumns() < terminalColumns_ || shownRows() < terminalRows_) {
          Ink margin;
          margin.foreground = Ink::ANY_COLOUR;
          margin.background = traits_.noColor ? 0 : static_cast<std::uint8_t>(record_.border());
          writer_.applyPen(margin);
          writer_.eraseScreen();
        }
      }
      diffCells();
      placeTerminalCursor();
    }
  }
  if (bellWanted_) {
    bellWanted_ = false;
    // A burst of beeps (a paste) rings once, not for seconds.
    if (!bellRung_ || nowMilliseconds - lastBell_ >= BELL_INTERVAL_MILLISECONDS) {
      writer_.ringBell();
      bellRung_ = true;
      lastBell_ = nowMilliseconds;
    }
  }
  return writer_.take();
}

}  // namespace terminal
