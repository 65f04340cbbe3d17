#include "platform/screen_output.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "console/program_end.h"
#include "platform/cp437.h"

namespace platform {
namespace {

// Stands in the frame of what was sent for a cell whose contents the
// terminal may hold anything in; it never equals a wanted cell.
constexpr char32_t UNKNOWN_GLYPH = 0xffffffff;
// The right half of a doubled cell whose glyph the terminal may draw two
// columns wide: it is sent as a space before the glyph, which then covers it.
constexpr char32_t COVERED_GLYPH = 0xfffffffe;

constexpr int BELL_INTERVAL_MILLISECONDS = 100;

constexpr const char* ESC_CSI = "\x1b[";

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

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

void appendNumber(std::string& out, int n) {
  char buffer[12];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

// CSI n <final>, with n left out where it is 1 (the default).
std::string csiCount(int n, char final) {
  std::string s = ESC_CSI;
  if (n != 1) appendNumber(s, n);
  s += final;
  return s;
}

// The text colours count blue as 1 and red as 4; ANSI the other way round.
int ansiColour(int colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2); }

// The SGR form of a pen on a terminal with `colours` colours.
struct SgrForm {
  int foreground = 39;
  bool bold = false;
  int background = 49;
  bool blink = false;
};

SgrForm sgrFormOf(int foreground, int background, bool blink, int colours) {
  SgrForm form;
  form.blink = blink;
  if (foreground >= 0) {
    if (foreground < 8) {
      form.foreground = 30 + ansiColour(foreground);
    } else if (colours >= 16) {
      form.foreground = 90 + ansiColour(foreground & 7);
    } else {
      form.foreground = 30 + ansiColour(foreground & 7);
      form.bold = true;
    }
  }
  if (background >= 0) {
    if (background >= 8 && colours >= 16) {
      form.background = 100 + ansiColour(background & 7);
    } else {
      form.background = 40 + ansiColour(background & 7);
    }
  }
  return form;
}

void appendParameter(std::string& params, int value) {
  if (!params.empty()) params += ';';
  appendNumber(params, value);
}

}  // namespace

ScreenOutput::ScreenOutput(int terminalColumns, int terminalRows, TerminalTraits traits)
    : terminalColumns_(std::max(terminalColumns, 0)),
      terminalRows_(std::max(terminalRows, 0)),
      traits_(traits),
      startColumns_(terminalColumns >= MAX_COLUMNS ? MAX_COLUMNS : 40),
      columns_(startColumns_) {}

// --- what the game asks for ----------------------------------------------------

int ScreenOutput::startColumns() const { return startColumns_; }

void ScreenOutput::setColumns(int columns) {
  if (columns != 40 && columns != MAX_COLUMNS) console::illegalFunctionCall("setColumns");
  if (columns == columns_) return;
  columns_ = columns;
  cells_.fill(console::Cell{});
  wantedStale_ = true;
  fullRedraw_ = true;
  changed_ = true;
}

void ScreenOutput::putCell(int row, int column, console::Cell cell) {
  if (row < 1 || row > ROWS || column < 1 || column > columns_) console::illegalFunctionCall("putCell");
  console::Cell& held = cells_[(row - 1) * MAX_COLUMNS + column - 1];
  if (held == cell) return;
  held = cell;
  changed_ = true;
  if (!wantedStale_ && fits()) placeCell(row, column);
}

void ScreenOutput::placeCursor(int row, int column, console::CursorLook look) {
  if (row < 1 || row > ROWS || column < 1 || column > columns_) console::illegalFunctionCall("placeCursor");
  cursorRow_ = row;
  cursorColumn_ = column;
  look_ = look;
  changed_ = true;
}

void ScreenOutput::setBorder(int colour) {
  if (colour < 0 || colour > 15) console::illegalFunctionCall("setBorder");
  if (colour == border_) return;
  border_ = colour;
  wantedStale_ = true;
  changed_ = true;
}

void ScreenOutput::ringBell() { bellWanted_ = true; }

void ScreenOutput::resize(int terminalColumns, int terminalRows) {
  terminalColumns_ = std::max(terminalColumns, 0);
  terminalRows_ = std::max(terminalRows, 0);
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

bool ScreenOutput::fits() const { return terminalColumns_ >= columns_ && terminalRows_ >= ROWS - 1; }

// At 80 terminal columns or more a 40-column cell is drawn two columns wide.
int ScreenOutput::cellWidth() const { return columns_ == 40 && terminalColumns_ >= MAX_COLUMNS ? 2 : 1; }

// Row 25, which the game leaves blank, gives way on a 24-row terminal.
int ScreenOutput::shownRows() const { return terminalRows_ >= ROWS ? ROWS : ROWS - 1; }

int ScreenOutput::leftMargin() const { return (terminalColumns_ - columns_ * cellWidth()) / 2; }

int ScreenOutput::topMargin() const { return (terminalRows_ - shownRows()) / 2; }

// --- the wanted frame -------------------------------------------------------------

ScreenOutput::TermCell ScreenOutput::termCell(char32_t glyph, std::uint8_t attribute) const {
  TermCell cell;
  cell.glyph = glyph;
  if (traits_.noColor) {
    cell.foreground = ANY_COLOUR;
    return cell;
  }
  cell.background = (attribute >> 4) & 7;
  // A blank shows no ink, so its foreground and blink do not matter.
  if (isBlank(glyph)) {
    cell.foreground = ANY_COLOUR;
  } else {
    cell.foreground = attribute & 15;
    cell.blink = (attribute & 0x80) != 0;
  }
  return cell;
}

void ScreenOutput::placeCell(int row, int column) {
  if (row > shownRows()) return;
  const console::Cell cell = cells_[(row - 1) * MAX_COLUMNS + column - 1];
  const int width = cellWidth();
  const std::size_t at = static_cast<std::size_t>(topMargin() + row - 1) * terminalColumns_ + leftMargin() +
                         static_cast<std::size_t>(column - 1) * width;
  dirtyRows_[static_cast<std::size_t>(topMargin() + row - 1)] = true;
  if (width == 1) {
    wanted_[at] = termCell(glyphOf(cell.code), cell.attribute);
    return;
  }
  auto [left, right] = doubledGlyphs(cell.code);
  // A terminal that draws this glyph two columns wide gets it alone over
  // both halves; one that draws it narrow shows a blank right half.
  if (traits_.ambiguousWide && !isAscii(left)) right = COVERED_GLYPH;
  wanted_[at] = termCell(left, cell.attribute);
  wanted_[at + 1] = termCell(right, cell.attribute);
}

void ScreenOutput::rebuildWanted() {
  wantedStale_ = false;
  if (!fits()) return;
  const std::size_t size = static_cast<std::size_t>(terminalColumns_) * terminalRows_;
  TermCell margin = termCell(U' ', 0);
  if (!traits_.noColor) margin.background = static_cast<std::uint8_t>(border_);
  wanted_.assign(size, margin);
  dirtyRows_.assign(static_cast<std::size_t>(terminalRows_), true);
  if (shown_.size() != size) {
    shown_.assign(size, TermCell{UNKNOWN_GLYPH});
    fullRedraw_ = true;
  }
  for (int row = 1; row <= shownRows(); ++row) {
    for (int column = 1; column <= columns_; ++column) placeCell(row, column);
  }
}

// --- sending ---------------------------------------------------------------------

bool ScreenOutput::penFits(const TermCell& cell) const {
  if (traits_.noColor) return true;
  if (pen_.background != cell.background) return false;
  if (cell.foreground == ANY_COLOUR) return true;
  return pen_.foreground == cell.foreground && pen_.blink == cell.blink;
}

void ScreenOutput::applyPen(std::string& out, const TermCell& cell) {
  if (penFits(cell)) return;
  const bool ink = cell.foreground != ANY_COLOUR;
  Pen target = pen_;
  target.background = cell.background;
  if (ink) {
    target.foreground = cell.foreground;
    target.blink = cell.blink;
  }
  const SgrForm from = sgrFormOf(pen_.foreground, pen_.background, pen_.blink, traits_.colours);
  const SgrForm to = sgrFormOf(target.foreground, target.background, target.blink, traits_.colours);

  // Either only what differs, or a reset and what the cell needs.
  std::string changes;
  if (from.bold != to.bold) appendParameter(changes, to.bold ? 1 : 22);
  if (from.foreground != to.foreground) appendParameter(changes, to.foreground);
  if (from.background != to.background) appendParameter(changes, to.background);
  if (from.blink != to.blink) appendParameter(changes, to.blink ? 5 : 25);

  std::string reset = "0";
  Pen resetPen;
  resetPen.background = cell.background;
  if (ink) {
    resetPen.foreground = cell.foreground;
    resetPen.blink = cell.blink;
    if (to.bold) appendParameter(reset, 1);
    appendParameter(reset, to.foreground);
    if (to.blink) appendParameter(reset, 5);
  }
  appendParameter(reset, to.background);

  // Two pens can look the same (a bright border on an 8-colour terminal).
  if (changes.empty()) {
    pen_ = target;
    return;
  }
  out += ESC_CSI;
  if (reset.size() < changes.size()) {
    out += reset;
    pen_ = resetPen;
  } else {
    out += changes;
    pen_ = target;
  }
  out += 'm';
}

// The shortest way from where the terminal's cursor is to row, column
// (1-based terminal coordinates).
std::string ScreenOutput::moveSequence(int row, int column) const {
  std::string best = ESC_CSI;
  if (row != 1 || column != 1) {
    appendNumber(best, row);
    if (column != 1) {
      best += ';';
      appendNumber(best, column);
    }
  }
  best += 'H';
  if (cursorState_ == CursorState::Unknown) return best;

  // A cursor waiting to wrap after the last column moves reliably only by
  // absolute moves; a carriage return brings it back to a known column.
  const bool pending = cursorState_ == CursorState::PendingWrap;
  const std::string prefix = pending ? "\r" : "";
  const int fromRow = terminalRow_;
  const int fromColumn = pending ? 1 : terminalColumn_;

  std::string vertical[3];
  int verticalCount = 0;
  if (row == fromRow) {
    vertical[verticalCount++] = "";
  } else {
    vertical[verticalCount++] = row > fromRow ? csiCount(row - fromRow, 'B') : csiCount(fromRow - row, 'A');
    std::string absolute = ESC_CSI;
    appendNumber(absolute, row);
    absolute += 'd';
    vertical[verticalCount++] = absolute;
  }
  std::string horizontal[4];
  int horizontalCount = 0;
  if (column == fromColumn) {
    horizontal[horizontalCount++] = "";
  } else {
    if (column > fromColumn) {
      horizontal[horizontalCount++] = csiCount(column - fromColumn, 'C');
    } else {
      horizontal[horizontalCount++] = fromColumn - column == 1 ? std::string("\b") : csiCount(fromColumn - column, 'D');
    }
    std::string absolute = ESC_CSI;
    appendNumber(absolute, column);
    absolute += 'G';
    horizontal[horizontalCount++] = absolute;
    horizontal[horizontalCount++] = column == 1 ? std::string("\r") : "\r" + csiCount(column - 1, 'C');
  }
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  for (int v = 0; v < verticalCount; ++v) {
    for (int h = 0; h < horizontalCount; ++h) consider(prefix + vertical[v] + horizontal[h]);
  }
  // A few rows down to column 1 by line feeds: after a carriage return a
  // line feed lands in column 1 whether or not the tty adds one.
  if (row > fromRow && row - fromRow <= 3 && row <= terminalRows_) {
    std::string feeds = "\r" + std::string(static_cast<std::size_t>(row - fromRow), '\n');
    if (column > 1) feeds += csiCount(column - 1, 'C');
    consider(std::move(feeds));
  }
  return best;
}

void ScreenOutput::moveTo(std::string& out, int row, int column) {
  if (cursorState_ == CursorState::Known && row == terminalRow_ && column == terminalColumn_) return;
  out += moveSequence(row, column);
  cursorState_ = CursorState::Known;
  terminalRow_ = row;
  terminalColumn_ = column;
}

// Writes one glyph at the cursor (already at row, column) and follows the
// terminal's cursor.
void ScreenOutput::writeTermCell(std::string& out, int row, int column, char32_t glyph) {
  appendUtf8(out, glyph == COVERED_GLYPH ? U' ' : glyph);
  if (traits_.ambiguousWide && !isAscii(glyph) && glyph != COVERED_GLYPH) {
    cursorState_ = CursorState::Unknown;
  } else if (column == terminalColumns_) {
    cursorState_ = CursorState::PendingWrap;
    terminalRow_ = row;
    terminalColumn_ = column;
  } else {
    cursorState_ = CursorState::Known;
    terminalRow_ = row;
    terminalColumn_ = column + 1;
  }
}

// A doubled cell whose glyph may come out two columns wide: blank the right
// half first, then draw the glyph from the left half over it.
void ScreenOutput::writePair(std::string& out, int row, int column) {
  const std::size_t at = static_cast<std::size_t>(row - 1) * terminalColumns_ + column - 1;
  applyPen(out, wanted_[at]);
  moveTo(out, row, column + 1);
  writeTermCell(out, row, column + 1, U' ');
  moveTo(out, row, column);
  writeTermCell(out, row, column, wanted_[at].glyph);
  shown_[at] = wanted_[at];
  shown_[at + 1] = wanted_[at + 1];
}

void ScreenOutput::diffCells(std::string& out) {
  const int width = terminalColumns_;
  for (int y = 0; y < terminalRows_; ++y) {
    if (!dirtyRows_[static_cast<std::size_t>(y)]) continue;
    dirtyRows_[static_cast<std::size_t>(y)] = false;
    const std::size_t rowStart = static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const std::size_t at = rowStart + x;
      if (x + 1 < width && wanted_[at + 1].glyph == COVERED_GLYPH) {
        if (wanted_[at] != shown_[at] || wanted_[at + 1] != shown_[at + 1]) writePair(out, y + 1, x + 1);
        ++x;
        continue;
      }
      if (wanted_[at] == shown_[at]) continue;

      const TermCell& cell = wanted_[at];
      // Rewriting a short run of unchanged plain cells can be cheaper than
      // moving over them.
      bool bridged = false;
      if (cursorState_ == CursorState::Known && terminalRow_ == y + 1 && terminalColumn_ <= x &&
          x + 1 - terminalColumn_ <= 8) {
        const std::size_t gapStart = rowStart + terminalColumn_ - 1;
        bool plain = true;
        for (std::size_t g = gapStart; g < at && plain; ++g) {
          plain = wanted_[g] == shown_[g] && isAscii(wanted_[g].glyph) && penFits(wanted_[g]);
        }
        if (plain && at - gapStart <= moveSequence(y + 1, x + 1).size()) {
          for (std::size_t g = gapStart; g < at; ++g) out += static_cast<char>(wanted_[g].glyph);
          terminalColumn_ = x + 1;
          bridged = true;
        }
      }
      if (!bridged) moveTo(out, y + 1, x + 1);
      applyPen(out, cell);
      writeTermCell(out, y + 1, x + 1, cell.glyph);
      shown_[at] = cell;
    }
  }
}

void ScreenOutput::placeTerminalCursor(std::string& out) {
  const int row = std::min(cursorRow_, shownRows());
  moveTo(out, topMargin() + row, leftMargin() + (cursorColumn_ - 1) * cellWidth() + 1);

  if (!look_.visible) {
    if (shownVisible_ != 0) out += "\x1b[?25l";
    shownVisible_ = 0;
    return;
  }
  const int lines = look_.lastLine - look_.firstLine + 1;
  int shape;
  if (traits_.linuxConsole) {
    // underline, lower third, lower half, two thirds, full block
    shape = lines >= 1 && lines <= 2 ? 2 : lines == 3 ? 3 : lines == 4 ? 4 : lines >= 5 && lines <= 6 ? 5 : 6;
  } else {
    // steady underline for thin cursors, steady block for the taller ones
    shape = lines >= 1 && lines <= 2 ? 4 : 2;
  }
  if (shape != shownShape_) {
    out += ESC_CSI;
    if (traits_.linuxConsole) {
      out += '?';
      appendNumber(out, shape);
      out += 'c';
    } else {
      appendNumber(out, shape);
      out += " q";
    }
    shownShape_ = shape;
  }
  if (shownVisible_ != 1) out += "\x1b[?25h";
  shownVisible_ = 1;
}

void ScreenOutput::showTooSmall(std::string& out) {
  // The longest form that fits: a cut-off sentence would hide the size.
  std::string size;
  appendNumber(size, columns_);
  size += " x 24";
  std::string notice = "KRAWLS needs a " + size + " terminal";
  if (static_cast<int>(notice.size()) > terminalColumns_) notice = "needs " + size;
  if (static_cast<int>(notice.size()) > terminalColumns_) notice = size;
  if (static_cast<int>(notice.size()) > terminalColumns_) notice.resize(static_cast<std::size_t>(terminalColumns_));

  out += "\x1b[0m\x1b[?25l\x1b[2J";
  pen_ = Pen{};
  shownVisible_ = 0;
  cursorState_ = CursorState::Unknown;
  if (terminalRows_ > 0 && !notice.empty()) {
    moveTo(out, (terminalRows_ + 1) / 2, (terminalColumns_ - static_cast<int>(notice.size())) / 2 + 1);
    out += notice;
    cursorState_ = CursorState::Unknown;
  }
  messageShown_ = true;
  // Whatever the notice covered is drawn anew once the terminal is large
  // enough.
  fullRedraw_ = true;
}

std::string ScreenOutput::render(std::int64_t nowMilliseconds) {
  std::string out;
  if (changed_) {
    changed_ = false;
    if (wantedStale_) rebuildWanted();
    if (!fits()) {
      if (!messageShown_) showTooSmall(out);
    } else {
      if (fullRedraw_) {
        fullRedraw_ = false;
        messageShown_ = false;
        shown_.assign(wanted_.size(), TermCell{UNKNOWN_GLYPH});
        dirtyRows_.assign(static_cast<std::size_t>(terminalRows_), true);
        out += "\x1b[0m\x1b[?25l";
        pen_ = Pen{};
        shownVisible_ = 0;
        shownShape_ = -1;
        cursorState_ = CursorState::Unknown;
      }
      diffCells(out);
      placeTerminalCursor(out);
    }
  }
  if (bellWanted_) {
    bellWanted_ = false;
    // A burst of beeps (a paste) rings once, not for seconds.
    if (!bellRung_ || nowMilliseconds - lastBell_ >= BELL_INTERVAL_MILLISECONDS) {
      out += '\a';
      bellRung_ = true;
      lastBell_ = nowMilliseconds;
    }
  }
  return out;
}

}  // namespace platform
