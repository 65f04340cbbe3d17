/*
 * Keeps its own copy of the cells and the cursor and normally sends the display just what changes,
 * so the game can read its board back from here. Printing comes down to putChar, which obeys a
 * control code or writes one cell and advances; lineEnd and scrollUp bring the output back into
 * rows 1 to 24. Public methods change row_ and column_ first and sync the cursor last. Rows and
 * columns count from 1, cells_ from 0.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <string>

#include "console/program_end.h"

namespace console {

namespace {

constexpr int TAB_WIDTH = 8;
constexpr std::uint8_t BLANK_CODE = 32;
constexpr std::uint8_t MODE_SWITCH_ATTRIBUTE = 7;  // white on black

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

TextScreen::TextScreen(Display& display) : display_(display), width_(display.startColumns()) {
  if (width_ != SCREEN_COLUMNS && width_ != MAX_SCREEN_COLUMNS) width_ = MAX_SCREEN_COLUMNS;
  syncCursor();
}

// --- the display in step -------------------------------------------------------

void TextScreen::writeCell(int row, int column, Cell cell) {
  Cell& held = cells_[row - 1][column - 1];
  // An equal cell is not sent again, so cells_ and the display must change together; altering one
  // alone would leave stale characters showing.
  if (held == cell) return;
  held = cell;
  display_.putCell(row, column, cell);
}

void TextScreen::blankRow(int row, std::uint8_t attribute) {
  for (int column = 1; column <= width_; ++column) writeCell(row, column, Cell{BLANK_CODE, attribute});
}

CursorLook TextScreen::cursorLook() const {
  if (shownShape_) return *shownShape_;
  CursorLook look;
  look.visible = cursorVisible_;
  return look;
}

void TextScreen::syncCursor() {
  // The phantom column is not a cell: the cursor shows in the last column.
  const int column = std::min(column_, width_);
  const CursorLook look = cursorLook();
  if (row_ == placedRow_ && column == placedColumn_ && look == placedLook_) return;
  placedRow_ = row_;
  placedColumn_ = column;
  placedLook_ = look;
  display_.placeCursor(row_, column, look);
}

// --- modes, clearing, cursor ----------------------------------------------------

void TextScreen::setTextMode40() {
  // At this width already, nothing is reset, neither cells nor cursor, so a caller that needs an
  // empty screen must clear it itself.
  if (width_ == SCREEN_COLUMNS) return;
  display_.setColumns(SCREEN_COLUMNS);
  width_ = SCREEN_COLUMNS;
  // After a mode switch the display holds nothing we can rely on: send
  // every cell, and the cursor, whether or not our copy changes.
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const auto attribute = row <= SCROLL_ROWS ? MODE_SWITCH_ATTRIBUTE : static_cast<std::uint8_t>(attribute_);
    for (int column = 1; column <= MAX_SCREEN_COLUMNS; ++column) {
      cells_[row - 1][column - 1] = Cell{BLANK_CODE, attribute};
      if (column <= width_) display_.putCell(row, column, cells_[row - 1][column - 1]);
    }
  }
  row_ = 1;
  column_ = 1;
  // Row 0 matches no real row, which forces syncCursor to send the position even if it has not
  // changed.
  placedRow_ = 0;
  syncCursor();
}

void TextScreen::clearScreen() {
  for (int row = 1; row <= SCREEN_ROWS; ++row) blankRow(row, static_cast<std::uint8_t>(attribute_));
  row_ = 1;
  column_ = 1;
  syncCursor();
}

void TextScreen::moveCursor(std::optional<int> row, std::optional<int> column) {
  if (row && !inRange(*row, 1, SCREEN_ROWS)) illegalFunctionCall("moveCursor");
  // The limit is width_, so the phantom column cannot be asked for here; printing is what leads
  // there.
  if (column && !inRange(*column, 1, width_)) illegalFunctionCall("moveCursor");
  if (row) row_ = *row;
  if (column) column_ = *column;
  syncCursor();
}

void TextScreen::setCursorVisible(bool visible) {
  cursorVisible_ = visible;
  syncCursor();
}

void TextScreen::showCursorShape(int firstLine, int lastLine) {
  if (!inRange(firstLine, 0, 7) || !inRange(lastLine, 0, 7)) illegalFunctionCall("showCursorShape");
  shownShape_ = CursorLook{true, firstLine, lastLine};
  syncCursor();
}

void TextScreen::restoreCursor() {
  shownShape_.reset();
  syncCursor();
}

void TextScreen::setColours(std::optional<int> foreground, std::optional<int> background,
                            std::optional<int> border) {
  if (!foreground && !background && !border) illegalFunctionCall("setColours");
  if (foreground && !inRange(*foreground, 0, 31)) illegalFunctionCall("setColours");
  if (background && !inRange(*background, 0, 15)) illegalFunctionCall("setColours");
  if (border && !inRange(*border, 0, 15)) illegalFunctionCall("setColours");
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) border_ = *border;
  // Foregrounds 16 to 31 are colours 0 to 15 with the third argument true: 30 gives 14 and true. A
  // background of 9 is reduced to 1. Cells already written keep their attribute.
  attribute_ = Cell::attributeOf(foreground_ % 16, background_ % 8, foreground_ >= 16);
  display_.setBorder(border_);
}

// --- printing ---------------------------------------------------------------------

void TextScreen::scrollUp() {
  // cells_[row] is the row below, as the index runs one behind: row 1 takes cells_[1], screen row
  // 2. Going downwards reads each row before it is overwritten.
  for (int row = 1; row < SCROLL_ROWS; ++row) {
    for (int column = 1; column <= width_; ++column) writeCell(row, column, cells_[row][column - 1]);
  }
  blankRow(SCROLL_ROWS, static_cast<std::uint8_t>(attribute_));
}

void TextScreen::lineEnd() {
  column_ = 1;
  if (row_ < SCROLL_ROWS) {
    ++row_;
    return;
  }
  // Row 25 lies outside the scrolling area; a line end there comes back
  // into it.
  scrollUp();
  row_ = SCROLL_ROWS;
}

void TextScreen::putChar(int code) {
  if (!inRange(code, 0, 255)) illegalFunctionCall("putChar");
  switch (code) {
    case 7:
      display_.ringBell();
      return;
    case 9:
      // Writes at least one blank over what stood there, then goes on to the next tab stop: from
      // column 3, six blanks lead to column 9.
      do putChar(BLANK_CODE);
      while ((column_ - 1) % TAB_WIDTH != 0);
      return;
    case 10:
    case 13:
      lineEnd();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clearScreen();
      return;
    case 28:
      if (column_ < width_) {
        ++column_;
      } else if (row_ < SCROLL_ROWS) {
        ++row_;
        column_ = 1;
      }
      break;
    case 29:
      if (column_ > 1) {
        --column_;
      } else if (row_ != 1 && row_ != SCREEN_ROWS) {
        --row_;
        column_ = width_;
      }
      break;
    case 30:
      if (row_ != 1 && row_ != SCREEN_ROWS) --row_;
      break;
    case 31:
      if (row_ < SCROLL_ROWS) ++row_;
      break;
    default:
      // The wrap waits for the next character. Filling column 40 of 40 leaves column_ at 41, so a
      // newLine right after it moves down one row, not two, and a full row 24 does not scroll yet.
      if (column_ == phantomColumn()) lineEnd();
      writeCell(row_, column_, Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(attribute_)});
      ++column_;
      break;
  }
  syncCursor();
}

void TextScreen::newLine() {
  lineEnd();
  syncCursor();
}

// A text that does not fit starts on a fresh row: at column 30 of 40, 11 cells are left, so 12
// characters move down. From column 1 a longer text simply wraps in putChar.
void TextScreen::fitOnRow(std::size_t length) {
  if (column_ != 1 && length > static_cast<std::size_t>(cellsLeft())) newLine();
}

void TextScreen::printText(const Text& text) {
  fitOnRow(text.size());
  // The unsigned type matters: code 254 held in a signed char would be negative and fail putChar's
  // range check.
  for (unsigned char code : text) putChar(code);
}

void TextScreen::printLine(const Text& text) {
  printText(text);
  newLine();
}

void TextScreen::printNumber(long value) {
  const Text number = (value >= 0 ? " " : "") + std::to_string(value) + " ";
  printText(number);
}

void TextScreen::printNumberLine(long value) {
  printNumber(value);
  newLine();
}

void TextScreen::printNumberToZone(long value) {
  printNumber(value);
  // This is 1 to 14, so a number ending on a zone start skips a whole zone. A full zone must
  // remain after the blanks: at column 16 of 40, 13 + 14 cells are needed and 25 are left, so a
  // new line starts.
  const int spaces = ZONE_WIDTH - (column_ - 1) % ZONE_WIDTH;
  if (cellsLeft() >= spaces + ZONE_WIDTH) {
    for (int i = 0; i < spaces; ++i) putChar(BLANK_CODE);
  } else if (column_ != 1) {
    newLine();
  }
}

// --- reading back -------------------------------------------------------------------

int TextScreen::cellCodeAt(int row, int column) const {
  if (!inRange(row, 1, SCREEN_ROWS) || !inRange(column, 1, width_)) illegalFunctionCall("cellCodeAt");
  const int code = cells_[row - 1][column - 1].code;
  // A vacated cell thus reads as a blank; cellAt returns the raw 0.
  return code == 0 ? BLANK_CODE : code;
}

Cell TextScreen::cellAt(int row, int column) const {
  if (!inRange(row, 1, SCREEN_ROWS) || !inRange(column, 1, width_)) illegalFunctionCall("cellAt");
  return cells_[row - 1][column - 1];
}

std::string TextScreen::rowText(int row) const {
  if (!inRange(row, 1, SCREEN_ROWS)) illegalFunctionCall("rowText");
  std::string text;
  text.reserve(static_cast<std::size_t>(width_));
  for (int column = 1; column <= width_; ++column) {
    const auto code = cells_[row - 1][column - 1].code;
    text.push_back(code == 0 ? ' ' : static_cast<char>(code));
  }
  return text;
}

std::string TextScreen::dump() const {
  std::string text;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    text += rowText(row);
    text += '\n';
  }
  return text;
}

}  // namespace console
