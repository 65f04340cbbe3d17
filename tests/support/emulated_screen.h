// A real terminal emulator (libvterm) fed with a program's output, so a
// test reads what a player would see: the cells with their glyphs and
// colours, the cursor, the bells, and the modes the program switched
// (alternate screen, cursor visibility and shape). It answers the program's
// queries (a cursor position request) through onAnswer, as a terminal
// does.
//
// Rows and columns are 1-based, row 1 at the top, as the game counts them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace support {

// The colour of a cell as the terminal holds it.
struct TerminalColour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = -1;  // palette index when Indexed
  std::uint8_t red = 0, green = 0, blue = 0;  // when Rgb
  // The palette index, -1 for the terminal's default, -2 for a colour given
  // as red, green and blue.
  int paletteIndex() const { return kind == Kind::Default ? -1 : kind == Kind::Indexed ? index : -2; }
};

// Cursor shapes as the terminal reports them.
inline constexpr int CURSOR_BLOCK = 1;
inline constexpr int CURSOR_UNDERLINE = 2;
inline constexpr int CURSOR_BAR = 3;

struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = true;
  int shape = CURSOR_BLOCK;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

class EmulatedScreen {
 public:
  EmulatedScreen(int columns, int rows);
  ~EmulatedScreen();
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  // The terminal's answers, to be written back to the program.
  std::function<void(std::string_view)> onAnswer;
  // Called at each bell as it rings.
  std::function<void()> onBell;

  void feed(std::string_view bytes);
  void resize(int columns, int rows);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The first character of a cell; a blank cell, or the right half of a
  // wide glyph, reads as a space.
  char32_t glyphAt(int row, int column) const;
  // Every character of a cell (a glyph and its combining marks) as UTF-8.
  std::string cellText(int row, int column) const;
  // `length` cells from row, column as UTF-8 (to the end of the row if -1).
  std::string textAt(int row, int column, int length = -1) const;
  std::string rowText(int row) const { return textAt(row, 1); }
  TerminalColour foregroundAt(int row, int column) const;
  TerminalColour backgroundAt(int row, int column) const;
  bool boldAt(int row, int column) const;
  bool blinkAt(int row, int column) const;
  // The colours as two of the 16 standard text colours (0 black, 1 blue,
  // 7 white, 14 yellow...): the terminal's default foreground counts as 7,
  // its default background as 0, and a bold dark colour as its bright one.
  int textColourAt(int row, int column) const;
  int backgroundColourAt(int row, int column) const;

  CursorState cursor() const;
  bool alternateScreen() const { return alternateScreen_; }
  int bells() const { return bells_; }
  // All rows and the cursor, for failure messages.
  std::string dump() const;

 private:
  struct Callbacks;
  int textColourOf(const TerminalColour& colour, bool bold, int fallback) const;

  int rows_;
  int columns_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool alternateScreen_ = false;
  bool cursorVisible_ = true;
  int cursorShape_ = CURSOR_BLOCK;
  int bells_ = 0;
};

}  // namespace support
