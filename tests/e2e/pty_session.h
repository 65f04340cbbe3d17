// A program run in a pseudo-terminal whose output is fed into a real
// terminal emulator (libvterm), so a test reads what a player would see:
// the cells with their glyphs and colours, the cursor, and the terminal
// modes the program switched (alternate screen, cursor visibility, cursor
// shape, line discipline).
//
// Rows and columns are 1-based, row 1 at the top, as the game counts them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

using std::chrono::milliseconds;

inline constexpr milliseconds DEFAULT_WAIT{15000};

struct SessionOptions {
  int columns = 40;
  int rows = 25;
  // Extra NAME=VALUE entries for the child's environment (they win over the
  // defaults: TERM=xterm-256color, a UTF-8 locale, no sound).
  std::vector<std::string> environment;
  // When set, the child runs with libfaketime preloaded and this as its
  // FAKETIME value (for instance "+12345.6" or "@2026-12-20 09:41:27").
  std::optional<std::string> fakeTime;
};

// The colour of a cell as the terminal holds it.
struct TerminalColour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = -1;  // palette index when Indexed
  std::uint8_t red = 0, green = 0, blue = 0;  // when Rgb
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
};

class PtySession {
 public:
  // Starts argv[0] (a path) with the given arguments in a new terminal.
  explicit PtySession(std::vector<std::string> argv, SessionOptions options = {});
  // The game's binary.
  static std::vector<std::string> krawls();
  ~PtySession();

  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // --- input ----------------------------------------------------------------
  void send(std::string_view bytes);
  void signal(int signalNumber);
  pid_t pid() const { return pid_; }

  // --- waiting ----------------------------------------------------------------
  // Reads the child's output for up to `timeout`, until `done` holds. Stops
  // early (and fails) when the child has ended and its output is drained.
  // The failure message carries the screen.
  testing::AssertionResult waitUntil(const std::function<bool()>& done, milliseconds timeout = DEFAULT_WAIT,
                                     std::string_view what = "condition");
  // `text` (UTF-8) stands at row, column.
  testing::AssertionResult waitForText(int row, int column, std::string_view text,
                                       milliseconds timeout = DEFAULT_WAIT);
  testing::AssertionResult waitForText(int row, std::string_view text, milliseconds timeout = DEFAULT_WAIT) {
    return waitForText(row, 1, text, timeout);
  }
  // Waits for the child to end and drains its output; the wait status
  // (WIFEXITED, WIFSIGNALED...) or nothing on timeout.
  std::optional<int> waitForExit(milliseconds timeout = DEFAULT_WAIT);
  // Reads whatever output is there now, without waiting.
  void pump() { readOutput(milliseconds{0}); }
  bool running() const { return !status_.has_value(); }
  // "exit status 0", "killed by signal 15"... for messages.
  std::string describeStatus() const;

  // --- the screen -------------------------------------------------------------
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The glyph of a cell; a blank cell reads as a space.
  char32_t glyphAt(int row, int column) const;
  // The code page 437 code of a cell's glyph (a blank reads as 32), or -1 for
  // a glyph outside code page 437.
  int codeAt(int row, int column) const;
  // `length` cells from row, column as UTF-8 (to the end of the row if -1).
  std::string textAt(int row, int column, int length = -1) const;
  std::string rowText(int row) const { return textAt(row, 1); }
  std::vector<int> rowCodes(int row) const;
  TerminalColour foregroundAt(int row, int column) const;
  TerminalColour backgroundAt(int row, int column) const;
  // The colour as one of the 16 standard text colours (0 black, 1 blue,
  // 7 white, 14 yellow...); the terminal's default foreground counts as 7,
  // its default background as 0.
  int textColourAt(int row, int column) const;
  int backgroundColourAt(int row, int column) const;
  CursorState cursor() const;
  bool alternateScreen() const { return alternateScreen_; }
  // The output set colours last time and then reset them: an SGR reset
  // came after the last colour.
  bool coloursReset() const;
  // All rows, for failure messages.
  std::string dump() const;

  // --- the line discipline ----------------------------------------------------
  const termios& originalTermios() const { return original_; }
  termios currentTermios() const;

  // Everything the child wrote.
  const std::string& output() const { return output_; }

 private:
  void readOutput(milliseconds timeout);
  void reap(bool block);
  int textColourOf(const TerminalColour& colour, bool bold, int fallback) const;

  struct Callbacks;
  friend struct Callbacks;

  int rows_;
  int columns_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool eof_ = false;
  termios original_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool alternateScreen_ = false;
  bool cursorVisible_ = true;
  int cursorShape_ = CURSOR_BLOCK;
  std::string output_;
};

// Code page 437 <-> Unicode, all 256 codes (code 0 as a space).
char32_t cp437Glyph(int code);
int cp437Code(char32_t glyph);
std::string utf8(char32_t glyph);

// The termios fields that make a line discipline, compared one by one; the
// message names the first that differs.
testing::AssertionResult sameLineDiscipline(const termios& expected, const termios& actual);

// The terminal is as the program found it: the same line discipline, the
// main screen, a visible block cursor (the shape a reset gives), and no
// colour left set. For after the program has ended.
testing::AssertionResult terminalRestored(const PtySession& session);

}  // namespace e2e
