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

#include "keyboard_protocol_peer.h"
#include "support/emulated_screen.h"
#include "support/pty_child.h"
#include "support/utf8_text.h"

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
  // Signals the child starts with ignored, as nohup leaves SIGHUP.
  std::vector<int> ignoredSignals;
  // Standard descriptors the child starts with closed (as `2>&-` leaves
  // them).
  std::vector<int> closedDescriptors;
  // Runs the program as a job-control shell runs a job: in a process group
  // of its own, in front on the terminal, under a stand-in for the shell
  // that leads the session. Only then can the program stop (SIGTSTP): the
  // kernel never stops a process group that no shell could continue, and
  // the program alone in its session would be one.
  bool jobControl = false;
  // The terminal speaks the progressive keyboard protocol: it answers its
  // query and keeps its flags (KeyboardProtocolPeer).
  bool keyboardProtocol = false;
  // The program runs as on a Linux console whose lock flags this file holds
  // (a shim preloaded in it keeps them there: consoleLocksFile()), and the
  // letters typed come as such a console gives them: with Caps Lock on,
  // their case turned around.
  std::optional<std::string> consoleLocks;
};

using support::CURSOR_BAR;
using support::CURSOR_BLOCK;
using support::CURSOR_UNDERLINE;
using support::CursorState;
using support::TerminalColour;
using support::utf8;

// One cell as a player sees it: the glyph and its colours as text colours
// (the foreground of a blank shows nowhere and reads as -1).
struct ShownCell {
  char32_t glyph = U' ';
  int colour = -1;
  int background = 0;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// The whole screen at one moment.
struct ScreenShot {
  int rows = 0;
  int columns = 0;
  std::vector<ShownCell> cells;  // row by row
  CursorState cursor;
  bool alternateScreen = false;

  ShownCell& at(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)]; }
  const ShownCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
  }
  std::string dump() const;
};

// A bell as the terminal rang it: when the test read it, and how much of
// the output had been read by then.
struct Bell {
  std::chrono::steady_clock::time_point readAt;
  std::size_t outputOffset = 0;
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
  // Keys, as the bytes a terminal without the keyboard protocol sends them;
  // a terminal that speaks it and has been asked to reports each instead.
  void send(std::string_view bytes);
  // Bytes as they are, whatever the keyboard mode: a report in pieces, as
  // a slow link delivers it.
  void sendAsIs(std::string_view bytes);
  // To the program itself (not its stand-in shell under job control).
  void signal(int signalNumber);
  pid_t pid() const { return pid_; }
  // A new size, as a terminal window resized by its user: the program gets
  // SIGWINCH, the emulator takes the new size at once (output read later
  // is drawn at the new size, as a real terminal would).
  void resize(int columns, int rows);
  // Closes the terminal under the program, as a window closed by its user;
  // nothing can be read or sent afterwards.
  void hangUp();

  // --- job control (SessionOptions::jobControl) -------------------------------
  // The signal that stopped the program, once its stand-in shell has taken
  // the terminal back; nothing on timeout or when it ended instead.
  std::optional<int> waitForStop(milliseconds timeout = DEFAULT_WAIT);
  // The shell's fg: the program in front again, then SIGCONT.
  void continueInForeground();
  // The shell's bg: SIGCONT, the terminal left to the shell.
  void continueInBackground();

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
  bool running() const { return child_->running(); }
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
  bool alternateScreen() const { return screen_.alternateScreen(); }
  ScreenShot snapshot() const;
  // Every bell so far, in order.
  const std::vector<Bell>& bells() const { return bells_; }
  // The output set colours last time and then reset them: an SGR reset
  // came after the last colour.
  bool coloursReset() const;
  // All rows, for failure messages.
  std::string dump() const;

  // --- the line discipline ----------------------------------------------------
  const termios& originalTermios() const { return child_->originalModes(); }
  termios currentTermios() const;

  // Everything the child wrote.
  const std::string& output() const { return output_; }
  // The keyboard protocol as the terminal saw it (answering or not).
  const KeyboardProtocolPeer& keyboardProtocol() const { return keyboardProtocol_; }
  KeyboardProtocolPeer& keyboardProtocol() { return keyboardProtocol_; }

 private:
  void readOutput(milliseconds timeout);
  void reap(bool block);

  int rows_;
  int columns_;
  std::optional<support::PtyChild> child_;
  pid_t pid_ = -1;
  pid_t target_ = -1;  // the program: pid_, or the stand-in shell's job
  int reports_ = -1;   // job control: the stand-in's reports (stops)
  int commands_ = -1;  // job control: fg and bg to the stand-in
  support::EmulatedScreen screen_;
  std::string output_;
  std::vector<Bell> bells_;
  KeyboardProtocolPeer keyboardProtocol_;
  std::optional<std::string> consoleLocks_;
};

// Writes the console's lock flags (bits 0-2 Scroll, Num, Caps) to the file a
// session's consoleLocks names, as the player's presses set them.
void setConsoleLocks(const std::string& file, int flags);
// The flags as the file holds them, -1 when it cannot be read.
int consoleLocks(const std::string& file);

// Code page 437 <-> Unicode, all 256 codes (code 0 as a space).
char32_t cp437Glyph(int code);
int cp437Code(char32_t glyph);

// The termios fields that make a line discipline, compared one by one; the
// message names the first that differs.
testing::AssertionResult sameLineDiscipline(const termios& expected, const termios& actual);

// The terminal is as the program found it: the same line discipline, the
// main screen, a visible block cursor (the shape a reset gives), and no
// colour left set. For after the program has ended.
testing::AssertionResult terminalRestored(const PtySession& session);

// The two screens show the same: every cell (glyph and colours) but those
// `ignored` says, and the cursor. The message names the first difference.
testing::AssertionResult sameScreen(const ScreenShot& expected, const ScreenShot& actual,
                                    const std::function<bool(int row, int column)>& ignored = nullptr);

}  // namespace e2e
