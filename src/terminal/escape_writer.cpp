/*
 * Collects terminal escape sequences and glyph bytes in one string, out_, which take() hands over.
 * Drawing a cell runs through applyPen, moveTo and writeGlyph, in that order or with the pen
 * second, because writeGlyph takes its position on trust and does not move. Each step compares the
 * request with a record of the terminal's state, appends the difference and updates the record.
 * That record holds only if the bytes reach the terminal complete and in order. startOver and
 * clearScreen rebuild it from a reset.
 */
#include "terminal/escape_writer.h"

#include <charconv>
#include <utility>

#include "kit/utf8.h"

namespace terminal {
namespace {

constexpr const char* ESC_CSI = "\x1b[";

bool isAscii(char32_t glyph) { return glyph < 0x80; }

// A glyph where the terminal takes no UTF-8: the VT100 line-drawing
// character that shows it (0 for none) and the ASCII stand-in where the
// terminal lacks that character. Double lines come out single.
struct NarrowForm {
  // Doubles as the index into the terminal's acs table in appendGlyph, where an empty entry leads
  // to the ASCII form.
  char line;
  char ascii;
};

NarrowForm narrowForm(char32_t glyph) {
  switch (glyph) {
    case U'─': case U'═': return {'q', '-'};
    case U'│': case U'║': return {'x', '|'};
    case U'┌': case U'╔': case U'╒': case U'╓': return {'l', '+'};
    case U'┐': case U'╗': case U'╕': case U'╖': return {'k', '+'};
    case U'└': case U'╚': case U'╘': case U'╙': return {'m', '+'};
    case U'┘': case U'╝': case U'╛': case U'╜': return {'j', '+'};
    case U'├': case U'╠': case U'╞': case U'╟': return {'t', '+'};
    case U'┤': case U'╣': case U'╡': case U'╢': return {'u', '+'};
    case U'┬': case U'╦': case U'╤': case U'╥': return {'w', '+'};
    case U'┴': case U'╩': case U'╧': case U'╨': return {'v', '+'};
    case U'┼': case U'╬': case U'╪': case U'╫': return {'n', '+'};
    case U'█': return {'0', '#'};
    case U'░': return {'a', ':'};
    case U'▒': case U'▓': return {'a', '#'};
    case U'▀': return {0, '"'};
    case U'▄': return {0, '_'};
    case U'▌': return {0, '['};
    case U'▐': return {0, ']'};
    case U'■': return {0, '#'};
    case U'°': return {'f', 'o'};
    case U'±': return {'g', '+'};
    case U'≤': return {'y', '<'};
    case U'≥': return {'z', '>'};
    case U'π': return {'{', 'n'};
    case U'£': return {'}', 'L'};
    case U'♦': return {'`', '*'};
    case U'·': case U'∙': case U'•': return {'~', '.'};
    case U'↑': return {'-', '^'};
    case U'↓': return {'.', 'v'};
    case U'←': return {',', '<'};
    case U'→': return {'+', '>'};
    case U'\u00a0': return {0, ' '};
    // appendGlyph handles printable ASCII before it calls here, so from there this yields '?'.
    default: return {0, glyph < 0x7f && glyph >= 0x20 ? static_cast<char>(glyph) : '?'};
  }
}

void appendNumber(std::string& out, int n) {
  // The longest int, -2147483648, takes 11 characters. to_chars adds no terminator, so the text
  // ends at result.ptr.
  char buffer[12];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

// CSI n <final>, with n left out where it is 1 (the default).
std::string csiCount(int n, char final) {
  // The count must be at least 1, since terminals read a 0 here as 1. moveSequence passes only
  // positive differences.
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

// Negative colours keep the defaults 39 and 49. Bright foreground 12 becomes 91 with 16 colours,
// but bold and 31 with 8. A bright background has no such substitute: 9 becomes 104 with 16
// colours and plain 44 with 8, the same as background 1.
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

EscapeWriter::EscapeWriter(TerminalTraits traits) : traits_(traits) {}

void EscapeWriter::setTerminalSize(int columns, int rows) {
  // Until this is called both sizes are 0, which no 1-based position matches: no pending wrap is
  // noted and no line feeds are used for moves.
  terminalColumns_ = columns;
  terminalRows_ = rows;
}

void EscapeWriter::startOver() {
  // Appended after whatever out_ already holds. With the shape forgotten as well, the next
  // showCursor sends shape and visibility again.
  out_ += "\x1b[0m\x1b[?25l";
  lineCharactersKnown_ = false;
  pen_ = Pen{};
  shownVisible_ = 0;
  shownShape_ = -1;
  cursorState_ = CursorState::Unknown;
}

void EscapeWriter::clearScreen() {
  out_ += "\x1b[0m\x1b[?25l\x1b[2J";
  // The SGR reset does not select a character set, so the next glyph outside UTF-8 must send its
  // enter or leave sequence even if it repeats the last one.
  lineCharactersKnown_ = false;
  pen_ = Pen{};
  shownVisible_ = 0;
  cursorState_ = CursorState::Unknown;
}

// --- the pen ----------------------------------------------------------------------

bool EscapeWriter::penFits(const Ink& ink) const {
  // Every ink fits here, so applyPen returns at once and never sends a colour.
  if (traits_.noColor) return true;
  if (pen_.background != ink.background) return false;
  // A blank shows only its background, so the foreground and blink of the pen may stay whatever
  // they were.
  if (ink.foreground == Ink::ANY_COLOUR) return true;
  return pen_.foreground == ink.foreground && pen_.blink == ink.blink;
}

void EscapeWriter::applyPen(const Ink& ink) {
  if (penFits(ink)) return;
  const bool inked = ink.foreground != Ink::ANY_COLOUR;
  // For a blank the target keeps the pen's foreground and blink, so only the background can differ
  // and the incremental form wins.
  Pen target = pen_;
  target.background = ink.background;
  if (inked) {
    target.foreground = ink.foreground;
    target.blink = ink.blink;
  }
  const SgrForm from = sgrFormOf(pen_.foreground, pen_.background, pen_.blink, traits_.colours);
  const SgrForm to = sgrFormOf(target.foreground, target.background, target.blink, traits_.colours);

  // Either only what differs, or a reset and what the cell needs.
  std::string changes;
  if (from.bold != to.bold) appendParameter(changes, to.bold ? 1 : 22);
  if (from.foreground != to.foreground) appendParameter(changes, to.foreground);
  if (from.background != to.background) appendParameter(changes, to.background);
  if (from.blink != to.blink) appendParameter(changes, to.blink ? 5 : 25);

  // On 8 colours, going from blinking 12 on 0 to steady 7 on 1 gives "22;37;44;25" as changes, 11
  // characters, against "0;37;44", 7 characters, so the reset is sent. From steady 12 on 0 to 7 on
  // 0, "22;37" beats "0;37;40".
  std::string reset = "0";
  Pen resetPen;
  resetPen.background = ink.background;
  if (inked) {
    resetPen.foreground = ink.foreground;
    resetPen.blink = ink.blink;
    if (to.bold) appendParameter(reset, 1);
    appendParameter(reset, to.foreground);
    if (to.blink) appendParameter(reset, 5);
  }
  appendParameter(reset, to.background);

  // Two pens can look the same (a bright border on an 8-colour terminal).
  if (changes.empty()) {
    // The pen is recorded even though nothing is sent, so that penFits accepts this ink next time.
    pen_ = target;
    return;
  }
  out_ += ESC_CSI;
  if (reset.size() < changes.size()) {
    out_ += reset;
    // A reset also drops attributes the cell did not ask for, so the record must be resetPen here
    // and not target.
    pen_ = resetPen;
  } else {
    out_ += changes;
    pen_ = target;
  }
  out_ += 'm';
}

// --- the cursor's position ----------------------------------------------------------

// The shortest way from where the terminal's cursor is to row, column
// (1-based terminal coordinates).
std::string EscapeWriter::moveSequence(int row, int column) const {
  // The absolute address is the fallback and the length to beat. Parameters equal to 1 are left
  // out: "H" alone goes to 1,1 and "5H" to row 5, column 1.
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

  // Each way to the row keeps the column and each way to the column keeps the row, so any pair can
  // be joined. From 5,10 to 5,12 the candidates are "2C" (4 bytes with its introducer) and "12G"
  // (5), against 7 for "5;12H".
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
    // On equal length the earlier candidate stays.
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

void EscapeWriter::moveTo(int row, int column) {
  // A pending wrap does not count as being there, even at the same column: the terminal would put
  // the next glyph on the following line, so a real move is sent.
  if (cursorState_ == CursorState::Known && row == terminalRow_ && column == terminalColumn_) return;
  out_ += moveSequence(row, column);
  cursorState_ = CursorState::Known;
  terminalRow_ = row;
  terminalColumn_ = column;
}

// --- glyphs ----------------------------------------------------------------------------

void EscapeWriter::appendGlyph(char32_t glyph) {
  if (traits_.utf8) {
    kit::appendUtf8(out_, glyph);
    return;
  }
  if (glyph >= 0x20 && glyph < 0x7f) {
    useLineCharacters(false);
    out_ += static_cast<char>(glyph);
    return;
  }
  const NarrowForm form = narrowForm(glyph);
  const char shown = form.line != 0 ? traits_.narrow.acs[static_cast<unsigned char>(form.line)] : 0;
  // The set must be switched before the character goes out, since the same byte means a letter in
  // one set and a line in the other: 'q' is a horizontal line in the alternate set.
  useLineCharacters(shown != 0);
  out_ += shown != 0 ? shown : form.ascii;
}

void EscapeWriter::useLineCharacters(bool on) {
  if (traits_.utf8 || (lineCharactersKnown_ && lineCharacters_ == on)) return;
  out_ += on ? traits_.narrow.enter : traits_.narrow.leave;
  lineCharactersKnown_ = true;
  lineCharacters_ = on;
}

void EscapeWriter::writeGlyph(int row, int column, char32_t glyph) {
  appendGlyph(glyph);
  // Such a glyph may advance the cursor by one column or two, so the position is given up and the
  // next moveTo uses an absolute address.
  if (traits_.ambiguousWide && !isAscii(glyph)) {
    cursorState_ = CursorState::Unknown;
  } else if (column == terminalColumns_) {
    // After the last column the terminal holds the cursor there until another glyph arrives, so
    // the column is not advanced.
    cursorState_ = CursorState::PendingWrap;
    terminalRow_ = row;
    terminalColumn_ = column;
  } else {
    cursorState_ = CursorState::Known;
    terminalRow_ = row;
    terminalColumn_ = column + 1;
  }
}

void EscapeWriter::writePlain(std::string_view text) {
  useLineCharacters(false);
  out_ += text;
  // Counts one column for each byte and leaves cursorState_ alone, so the text must be ASCII and
  // end before the last column.
  terminalColumn_ += static_cast<int>(text.size());
}

void EscapeWriter::writeLoose(std::string_view text) {
  useLineCharacters(false);
  out_ += text;
  cursorState_ = CursorState::Unknown;
}

// --- the cursor's look ---------------------------------------------------------------

void EscapeWriter::eraseScreen() { out_ += "\x1b[2J"; }

void EscapeWriter::hideCursor() {
  // An unknown state (-1) sends the sequence too.
  if (shownVisible_ != 0) out_ += "\x1b[?25l";
  shownVisible_ = 0;
}

void EscapeWriter::showCursor(const console::CursorLook& look) {
  // Both scan lines are included: 6 to 7 makes 2 lines, shape 2 on the Linux console and 4
  // elsewhere. A first line below the last gives a count under 1 and falls through to the full
  // block.
  const int lines = look.lastLine - look.firstLine + 1;
  int shape;
  if (traits_.linuxConsole) {
    // underline, lower third, lower half, two thirds, full block
    shape = lines >= 1 && lines <= 2 ? 2 : lines == 3 ? 3 : lines == 4 ? 4 : lines >= 5 && lines <= 6 ? 5 : 6;
  } else {
    // steady underline for thin cursors, steady block for the taller ones
    shape = lines >= 1 && lines <= 2 ? 4 : 2;
  }
  // The shape goes out before the cursor is made visible, so it does not appear in its old form.
  // Hiding leaves shownShape_ alone, so showing the same look again costs only the visibility
  // sequence.
  if (shape != shownShape_) {
    out_ += ESC_CSI;
    if (traits_.linuxConsole) {
      out_ += '?';
      appendNumber(out_, shape);
      out_ += 'c';
    } else {
      appendNumber(out_, shape);
      out_ += " q";
    }
    shownShape_ = shape;
  }
  if (shownVisible_ != 1) out_ += "\x1b[?25h";
  shownVisible_ = 1;
}

void EscapeWriter::ringBell() { out_ += '\a'; }

// The exchange leaves out_ definitely empty, which a plain move would not promise. The recorded
// state carries on as if the bytes had been sent.
std::string EscapeWriter::take() { return std::exchange(out_, std::string()); }

}  // namespace terminal
