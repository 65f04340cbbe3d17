// What the console has asked a display to show, as every host records it
// before drawing: the cells, the cursor and the border, checked against the
// display's shape.
#pragma once

#include <array>
#include <cstddef>

#include "console/host.h"

namespace kit {

// The cells (80 a row whatever the width) and the cursor.
struct ScreenImage {
  int columns = console::MAX_SCREEN_COLUMNS;
  int cursorRow = 1;
  int cursorColumn = 1;
  console::CursorLook cursor;
  std::array<console::Cell, console::SCREEN_ROWS * console::MAX_SCREEN_COLUMNS> cells{};

  console::Cell& at(int row, int column) {
    return cells[static_cast<std::size_t>(row - 1) * console::MAX_SCREEN_COLUMNS + static_cast<std::size_t>(column - 1)];
  }
  const console::Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1) * console::MAX_SCREEN_COLUMNS + static_cast<std::size_t>(column - 1)];
  }
};

// The console::Display calls, recorded. Each returns whether the record
// changed. A call outside the display's shape is the program's own broken
// contract: it throws console::InternalError naming the call and its
// arguments.
class DisplayRecord {
 public:
  explicit DisplayRecord(int columns);

  // 40 or 80 columns; a new width clears the cells.
  bool setColumns(int columns);
  // Row 1..25, column 1..the width. Inline: they come once a cell.
  bool putCell(int row, int column, console::Cell cell) {
    checkPlace("putCell", row, column);
    console::Cell& held = screen_.at(row, column);
    if (held == cell) return false;
    held = cell;
    return true;
  }
  bool placeCursor(int row, int column, console::CursorLook look) {
    checkPlace("placeCursor", row, column);
    if (row == screen_.cursorRow && column == screen_.cursorColumn && look == screen_.cursor) return false;
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
    screen_.cursor = look;
    return true;
  }
  // Colour 0..15.
  bool setBorder(int colour);

  const ScreenImage& screen() const { return screen_; }
  int columns() const { return screen_.columns; }
  const console::Cell& cell(int row, int column) const { return screen_.at(row, column); }
  int border() const { return border_; }

 private:
  void checkPlace(const char* call, int row, int column) const {
    if (row < 1 || row > console::SCREEN_ROWS || column < 1 || column > screen_.columns) outside(call, row, column);
  }
  [[noreturn]] void outside(const char* call, int row, int column) const;

  ScreenImage screen_;
  int border_ = 0;
};

}  // namespace kit
