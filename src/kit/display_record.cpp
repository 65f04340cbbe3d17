/*
 * Keeps the record of what a display should show and refuses calls that do not fit it. Arguments
 * are checked before anything is stored, so a call that throws leaves the record as it was.
 */
#include "kit/display_record.h"

#include <string>

#include "console/program_end.h"

namespace kit {
namespace {

[[noreturn]] void broken(const std::string& call, const std::string& why) {
  throw console::InternalError(call + ": " + why);
}

}  // namespace

DisplayRecord::DisplayRecord(int columns) {
  if (columns != console::SCREEN_COLUMNS && columns != console::MAX_SCREEN_COLUMNS) {
    broken("DisplayRecord(" + std::to_string(columns) + ")", "a display has 40 or 80 columns");
  }
  screen_.columns = columns;
}

bool DisplayRecord::setColumns(int columns) {
  if (columns != console::SCREEN_COLUMNS && columns != console::MAX_SCREEN_COLUMNS) {
    broken("setColumns(" + std::to_string(columns) + ")", "a display has 40 or 80 columns");
  }
  if (columns == screen_.columns) return false;
  screen_.columns = columns;
  // Only the cells are cleared. The cursor keeps its place, so after going from 80 to 40 columns
  // it can stand at column 60 until placeCursor() moves it.
  screen_.cells.fill(console::Cell{});
  return true;
}

// Kept out of the inline checkPlace(), so the text is built only on failure.
void DisplayRecord::outside(const char* call, int row, int column) const {
  broken(std::string(call) + "(" + std::to_string(row) + ", " + std::to_string(column) + ")",
         "outside the " + std::to_string(console::SCREEN_ROWS) + " x " + std::to_string(screen_.columns) + " display");
}

bool DisplayRecord::setBorder(int colour) {
  if (colour < 0 || colour > 15) broken("setBorder(" + std::to_string(colour) + ")", "colours are 0 to 15");
  if (colour == border_) return false;
  border_ = colour;
  return true;
}

}  // namespace kit
