// The text screen: 25 rows of code page 437 cells, written like a teletype
// through a cursor, and read back cell by cell. It is also the store of the
// game's board: moves and the end test decide on what cellCodeAt returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/host.h"
#include "console/text.h"

namespace console {

inline constexpr int SCROLL_ROWS = 24;
inline constexpr int ZONE_WIDTH = 14;

class TextScreen {
 public:
  // Takes the display over as found: its start width, white on black,
  // cursor hidden, at row 1, column 1.
  explicit TextScreen(Display& display);

  void setTextMode40();
  void clearScreen();
  // Either may be left out to keep the current row or column.
  void moveCursor(std::optional<int> row, std::optional<int> column);
  void setCursorVisible(bool visible);
  // At least one must be given.
  void setColours(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                  std::optional<int> border = std::nullopt);

  void putChar(int code);
  void newLine();
  void printText(const Text& text);
  void printLine(const Text& text = {});
  void printNumber(long value);
  void printNumberLine(long value);
  void printNumberToZone(long value);

  // The code held at row, column; a stored 0 reads as 32.
  int cellCodeAt(int row, int column) const;

  // For the line input: show the cursor as scan lines first..last whatever
  // setCursorVisible chose, and then bring that choice back.
  void showCursorShape(int firstLine, int lastLine);
  void restoreCursor();

  // Inspection, for the line input and for tests.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }  // 1..width+1 (deferred wrap)
  int width() const { return width_; }
  int attribute() const { return attribute_; }
  int border() const { return border_; }
  Cell cellAt(int row, int column) const;
  // Row `row` as text, code 0 shown as a space.
  std::string rowText(int row) const;
  // The whole screen, one line per row, for test failure messages.
  std::string dump() const;

 private:
  // (implementation state; see text_screen.cpp)
  int phantomColumn() const { return width_ + 1; }
  int cellsLeft() const { return phantomColumn() - column_; }
  void writeCell(int row, int column, Cell cell);
  void blankRow(int row, std::uint8_t attribute);
  void lineEnd();
  void scrollUp();
  void fitOnRow(std::size_t length);
  CursorLook cursorLook() const;
  void syncCursor();

  Display& display_;
  std::array<std::array<Cell, MAX_SCREEN_COLUMNS>, SCREEN_ROWS> cells_{};
  int width_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  int attribute_ = 7;
  bool cursorVisible_ = false;
  std::optional<CursorLook> shownShape_;
  // What the display was last told about the cursor, so that unchanged
  // positions are not sent again.
  int placedRow_ = 0;
  int placedColumn_ = 0;
  CursorLook placedLook_;
};

}  // namespace console
