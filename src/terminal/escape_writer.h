// The bytes that make a terminal draw: the colour pen, cursor moves by the
// shortest sequence, glyphs in UTF-8 (or, where the locale is not UTF-8, in
// ASCII and the terminal's line-drawing set) and the cursor's look. It remembers
// what it last told the terminal, so it sends only what changes; it knows
// nothing of frames or of the game's cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/host.h"
#include "terminal/terminal_traits.h"

namespace terminal {

// The colours a terminal cell is drawn in, as text colour numbers.
struct Ink {
  // Stands for the foreground where no ink shows (a blank).
  static constexpr std::uint8_t ANY_COLOUR = 0xff;
  std::uint8_t foreground = 0;  // 0..15, or ANY_COLOUR
  std::uint8_t background = 0;  // 0..15 (the border may be bright)
  bool blink = false;
  friend bool operator==(const Ink&, const Ink&) = default;
};

class EscapeWriter {
 public:
  explicit EscapeWriter(TerminalTraits traits);

  // The terminal's size, which decides where its cursor waits to wrap.
  void setTerminalSize(int columns, int rows);

  // The default colours, the cursor hidden, and nothing else assumed about
  // the terminal (its cursor position and shape unknown).
  void startOver();
  // As startOver, and the whole screen cleared; the cursor's shape stays
  // as it was.
  void clearScreen();

  bool penFits(const Ink& ink) const;
  void applyPen(const Ink& ink);

  // Where the terminal's cursor is, while it is known (1-based).
  bool cursorKnown() const { return cursorState_ == CursorState::Known; }
  int cursorRow() const { return terminalRow_; }
  int cursorColumn() const { return terminalColumn_; }
  // The bytes moveTo(row, column) would send.
  std::size_t moveCost(int row, int column) const { return moveSequence(row, column).size(); }
  void moveTo(int row, int column);

  // One glyph at the cursor, which stands at row, column.
  void writeGlyph(int row, int column, char32_t glyph);
  // Plain ASCII at a known cursor in the pen already set: rewriting a few
  // unchanged cells can be cheaper than moving over them.
  void writePlain(std::string_view text);
  // Text whose end the cursor's position is not followed to.
  void writeLoose(std::string_view text);

  // Clears the whole screen in the pen's background; the cursor stays.
  void eraseScreen();

  void hideCursor();
  void showCursor(const console::CursorLook& look);
  void ringBell();

  // The bytes written since the last take.
  std::string take();

 private:
  // The terminal's drawing attributes, in text colour numbers; -1 is the
  // terminal's default colour.
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool blink = false;
  };
  enum class CursorState : std::uint8_t { Known, PendingWrap, Unknown };

  std::string moveSequence(int row, int column) const;
  // A glyph in the bytes the locale allows: UTF-8, or else ASCII and the
  // terminal's alternate character set.
  void appendGlyph(char32_t glyph);
  void useLineCharacters(bool on);

  TerminalTraits traits_;
  int terminalColumns_ = 0;
  int terminalRows_ = 0;
  std::string out_;

  Pen pen_;
  CursorState cursorState_ = CursorState::Unknown;
  int terminalRow_ = 1;
  int terminalColumn_ = 1;
  int shownVisible_ = -1;  // -1 unknown
  int shownShape_ = -1;    // -1 unknown
  // Without UTF-8: whether the alternate character set is in use, while
  // that is known.
  bool lineCharactersKnown_ = false;
  bool lineCharacters_ = false;
};

}  // namespace terminal
