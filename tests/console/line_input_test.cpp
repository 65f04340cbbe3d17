/*
 * Drives the line editor on a fake 40-column machine, from single editing keys to whole answers. A
 * test builds a Rig, places the cursor, queues keys and calls inputLine or editLine, then looks at
 * the answer, the rows, the cursor and the bells. Keys queued with type or press are pending
 * together, while typeAt gives them at later ticks, and the editor treats the two differently. A
 * script without Enter ends in ScriptEnded, which leaves the screen as it stood while the editor
 * waited.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "support/fake_host.h"

namespace {

using console::KeyPress;
using console::Text;

// 16 characters long, so an answer after it starts in column 17 when the prompt starts in column
// 1.
const std::string SYMBOL_PROMPT = "AND PRESS ENTER ";
const std::string DIRECTION_PROMPT = "TYPE A DIRECTION AND PRESS ENTER ";

const KeyPress HOME = fakes::extended(fakes::scan::HOME);
const KeyPress END = fakes::extended(fakes::scan::END);
const KeyPress LEFT = fakes::extended(fakes::scan::LEFT);
const KeyPress RIGHT = fakes::extended(fakes::scan::RIGHT);
const KeyPress UP = fakes::extended(fakes::scan::UP);
const KeyPress DOWN = fakes::extended(fakes::scan::DOWN);
const KeyPress INS = fakes::extended(fakes::scan::INS);
const KeyPress DEL = fakes::extended(fakes::scan::DEL);
const KeyPress CTRL_LEFT = fakes::extended(fakes::scan::CTRL_LEFT);
const KeyPress CTRL_RIGHT = fakes::extended(fakes::scan::CTRL_RIGHT);
const KeyPress CTRL_END = fakes::extended(fakes::scan::CTRL_END);
const KeyPress F1 = fakes::extended(fakes::scan::F1);
const KeyPress F10 = fakes::extended(fakes::scan::F10);
const KeyPress F11 = fakes::extended(fakes::scan::F11);
const KeyPress F12 = fakes::extended(fakes::scan::F12);
const KeyPress BACKSPACE = fakes::key(8);
const KeyPress TAB = fakes::key(9);
const KeyPress ESC = fakes::key(27);
const KeyPress CTRL_C = fakes::key(3);

// A run of keys written as texts of ordinary keys and single keys.
struct Piece {
  // Not explicit, so that a script can mix texts and keys in one list. Reading as unsigned char
  // keeps codes above 127 positive; a zero byte would end the text and cannot be written this way.
  Piece(const char* typed) {
    for (unsigned char c : std::string(typed)) keys.push_back(fakes::key(c));
  }
  Piece(KeyPress k) : keys{k} {}
  std::vector<KeyPress> keys;
};
using Script = std::vector<Piece>;

struct Place {
  int row;
  int column;
  friend bool operator==(const Place&, const Place&) = default;
  // Lets a failed comparison show the place as (row,column) instead of raw bytes.
  friend void PrintTo(const Place& p, std::ostream* os) { *os << "(" << p.row << "," << p.column << ")"; }
};

// The console on a fake machine, with a record of where the cursor stood
// each time the line input waited for a key.
struct Rig {
  // The order matters: members are built from top to bottom, and the later ones are made from
  // those above them.
  fakes::FakeHost host{40};
  console::TextScreen screen{host};
  console::Keyboard keyboard{host, host};
  console::LineInput input{screen, keyboard, host};
  std::vector<Place> waitedAt;

  Rig() {
    screen.setTextMode40();
    screen.clearScreen();
    // The function holds this Rig's address, so a Rig must stay where it was built and not be
    // copied or moved.
    host.onWait = [this] { waitedAt.push_back({screen.cursorRow(), screen.cursorColumn()}); };
  }
  void press(const Script& script) {
    for (const Piece& piece : script)
      for (KeyPress k : piece.keys) host.press(k);
  }
  std::string shownRow(int row) const {
    const std::string text = screen.rowText(row);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // the empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Moves the cursor, so a test has to place it again afterwards.
  void fillRow(int row, char c) {
    screen.moveCursor(row, 1);
    screen.printText(std::string(40, c));
  }
  Place cursor() const { return {screen.cursorRow(), screen.cursorColumn()}; }
};

// Every editing key, each with what the line holds after Enter. The keys
// are typed ahead, so a run of characters is pending when an editing key
// comes. The row must show exactly the line: stale characters blanked.
TEST(LineInput, EditingKeysShapeTheLine) {
  struct Case {
    const char* name;
    Script script;
    const char* answer;
    int bells;
  };
  // In "ctrl+left" the cursor stands behind "ONE TWO", goes back to the T at offset 4, and X
  // overwrites it: "ONE XWO". Tab stops lie 8 apart: from offset 1 a tab adds 7 spaces, from
  // offset 8 a full 8.
  const Case kCases[] = {
      {"plain", {"ABC\r"}, "ABC", 0},
      {"Ctrl+M finishes", {"AB\x0d"}, "AB", 0},
      {"enter mid-line takes the whole line", {"ABC", HOME, "\r"}, "ABC", 0},
      {"backspace", {"ABC", LEFT, BACKSPACE, "\r"}, "AC", 0},
      {"Ctrl+H", {"AB\x08\r"}, "A", 0},
      {"backspace at 0 deletes the first", {"AB", HOME, BACKSPACE, "\r"}, "B", 0},
      {"backspace on empty line is silent", {BACKSPACE, "\r"}, "", 0},
      {"del", {"ABC", HOME, DEL, "\r"}, "BC", 0},
      {"del at end", {"AB", DEL, "\r"}, "AB", 0},
      {"left", {"AB", LEFT, "X\r"}, "AX", 0},
      {"left at 0", {"AB", HOME, LEFT, "X\r"}, "XB", 0},
      {"Ctrl+]", {"AB", fakes::key(29), "X\r"}, "AX", 0},
      {"right inside", {"AB", HOME, RIGHT, "X\r"}, "AX", 0},
      {"Ctrl+\\", {"AB", HOME, fakes::key(28), "X\r"}, "AX", 0},
      {"right at end adds a space", {"A", RIGHT, "B\r"}, "A B", 0},
      {"right at end then enter", {"A", RIGHT, "\r"}, "A", 0},
      {"home and end", {"AB", HOME, "X", END, "Y\r"}, "XBY", 0},
      {"Ctrl+K and Ctrl+N", {"AB\x0bX\x0eY\r"}, "XBY", 0},
      {"ctrl+left", {"ONE TWO", CTRL_LEFT, "X\r"}, "ONE XWO", 0},
      {"ctrl+left over separators", {"ONE. TWO", CTRL_LEFT, CTRL_LEFT, "X\r"}, "XNE. TWO", 0},
      {"ctrl+left from separators", {"AB1 -", CTRL_LEFT, "X\r"}, "XB1 -", 0},
      {"Ctrl+B", {"AB CD\x02X\r"}, "AB XD", 0},
      {"ctrl+right", {"ONE TWO", HOME, CTRL_RIGHT, "X\r"}, "ONE XWO", 0},
      {"ctrl+right to the end", {"AB CD", HOME, CTRL_RIGHT, CTRL_RIGHT, "X\r"}, "AB CDX", 0},
      {"Ctrl+F over a separator run", {"A.-B", HOME, "\x06X\r"}, "A.-X", 0},
      {"ctrl+end", {"ABCD", LEFT, LEFT, CTRL_END, "\r"}, "AB", 0},
      {"Ctrl+E", {"ABCD", HOME, RIGHT, "\x05\r"}, "A", 0},
      {"esc", {"ABC", ESC, "D\r"}, "D", 0},
      {"Ctrl+U", {"ABC\x15\r"}, "", 0},
      {"insert", {"AC", LEFT, INS, "B\r"}, "ABC", 0},
      {"overwrite", {"AC", LEFT, "B\r"}, "AB", 0},
      {"Ctrl+R", {"AC", LEFT, "\x12" "B\r"}, "ABC", 0},
      {"insert twice is off", {"AC", LEFT, INS, INS, "B\r"}, "AB", 0},
      {"insert a run", {"AD", LEFT, INS, "BC\r"}, "ABCD", 0},
      {"overwrite past the end", {"ABC", LEFT, "XYZ\r"}, "ABXYZ", 0},
      {"tab", {"A\tX\r"}, "A       X", 0},
      {"tab from 3", {"ABC", TAB, "X\r"}, "ABC     X", 0},
      {"tab at a stop", {"ABCDEFGH\tX\r"}, "ABCDEFGH        X", 0},
      {"tab in insert mode", {"AB", LEFT, INS, TAB, "\r"}, "A       B", 0},
      {"Ctrl+J does nothing", {"A\nB\r"}, "AB", 0},
      {"Ctrl+T does nothing", {"A\x14" "B\r"}, "AB", 0},
      {"function keys are silent", {"A", F1, F10, F11, F12, "B\r"}, "AB", 0},
      {"up and down beep", {"A", UP, DOWN, "B\r"}, "AB", 2},
      {"Ctrl+G, Ctrl+L, 30, 31 beep", {"A\x07\x0c\x1e\x1f" "B\r"}, "AB", 4},
      {"other extended keys beep",
       {"A", fakes::extended(fakes::scan::CTRL_HOME), fakes::extended(fakes::scan::CTRL_PGDN),
        fakes::extended(fakes::scan::PGUP), fakes::extended(fakes::scan::PGDN),
        fakes::extended(fakes::scan::SHIFT_TAB), fakes::extended(30), "B\r"},
       "AB", 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.press(c.script);
    std::optional<Text> answer;
    // An exception leaves the answer empty, so the comparisons below still run and fail under the
    // case's name.
    EXPECT_NO_THROW(answer = rig.input.inputLine(""));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(rig.host.bells, c.bells);
    EXPECT_EQ(rig.shownRow(1), c.answer);
    // Enter leaves the cursor at the start of the next row even when it was pressed in the middle
    // of the line.
    EXPECT_EQ(rig.cursor(), (Place{2, 1}));
    EXPECT_EQ(rig.host.keysLeft(), 0u);
  }
}

// After "AC", Left and Ins each key keeps insert mode or switches it off,
// as the cursor shape shows while the editor waits for the next key.
TEST(LineInput, KeysKeepOrSwitchOffInsertMode) {
  struct Case {
    const char* name;
    KeyPress key;
    bool insertAfter;
  };
  const Case kCases[] = {
      {"character", fakes::key('B'), true},  {"Ctrl+A glyph", fakes::key(1), true},
      {"backspace", BACKSPACE, true},        {"del", DEL, true},
      {"tab", TAB, true},                    {"Ctrl+T", fakes::key(20), true},
      {"F1", F1, true},                      {"F12", F12, true},
      {"up beeps", UP, true},                {"Ctrl+G beeps", fakes::key(7), true},
      {"ins", INS, false},                   {"left", LEFT, false},
      {"Ctrl+]", fakes::key(29), false},     {"right", RIGHT, false},
      {"Ctrl+\\", fakes::key(28), false},    {"home", HOME, false},
      {"Ctrl+K", fakes::key(11), false},     {"end", END, false},
      {"Ctrl+N", fakes::key(14), false},     {"ctrl+left", CTRL_LEFT, false},
      {"Ctrl+B", fakes::key(2), false},      {"ctrl+right", CTRL_RIGHT, false},
      {"Ctrl+F", fakes::key(6), false},      {"ctrl+end", CTRL_END, false},
      {"Ctrl+E", fakes::key(5), false},      {"esc", ESC, false},
      {"Ctrl+U", fakes::key(21), false},     {"Ctrl+J", fakes::key(10), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Left puts the cursor on the C, and Ins then switches insert mode on. Left comes first
    // because it would switch the mode off again.
    rig.press({"AC", LEFT, INS, c.key});
    EXPECT_THROW(rig.input.inputLine(""), fakes::ScriptEnded);
    // Insert mode shows as a cursor from 4 to 7, overwriting as one from 7 to 7. The script has no
    // Enter, so the editor is still waiting and its cursor has not been put back.
    EXPECT_EQ(rig.host.cursor, (console::CursorLook{true, c.insertAfter ? 4 : 7, 7}));
  }
}

TEST(LineInput, CursorIsShownWhileWaitingAndRestoredAfterEnter) {
  Rig rig;
  rig.screen.setCursorVisible(false);
  std::vector<console::CursorLook> looks;
  // Takes the place of the Rig's own recorder, so waitedAt stays empty in this test.
  rig.host.onWait = [&] { looks.push_back(rig.host.cursor); };
  rig.host.type("AB");
  rig.host.typeAt(10, "\x12");  // insert mode
  rig.host.typeAt(20, "\r");
  EXPECT_EQ(rig.input.inputLine(""), "AB");
  // The first wait comes after "AB" in overwrite mode, the second after Ctrl+R. Enter at tick 20
  // ends the line without another wait.
  EXPECT_EQ(looks, (std::vector<console::CursorLook>{{true, 7, 7}, {true, 4, 7}}));
  EXPECT_FALSE(rig.host.cursor.visible);
}

TEST(LineInput, ControlGlyphsAndHighCodesAreTypedAsCharacters) {
  // The control codes missing here are editing keys, beeps, keys that do nothing, or Ctrl+C. The
  // space stands inside the list, as blanks at either end of an answer are cut off. The 16 codes
  // fill exactly one run.
  const int kCodes[] = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26, 32, 127, 224, 254, 255};
  Rig rig;
  for (int code : kCodes) rig.host.press(fakes::key(static_cast<std::uint8_t>(code)));
  rig.host.type("\r");
  const Text answer = rig.input.inputLine("");
  ASSERT_EQ(answer.size(), std::size(kCodes));
  for (std::size_t i = 0; i < std::size(kCodes); ++i) {
    EXPECT_EQ(static_cast<unsigned char>(answer[i]), kCodes[i]) << i;
    EXPECT_EQ(rig.screen.cellCodeAt(1, static_cast<int>(i) + 1), kCodes[i]) << i;
  }
  EXPECT_EQ(rig.host.bells, 0);
}

// Characters typed ahead are placed in runs of up to 16, each run refused
// whole (with one beep) when it would overflow the limit; characters typed
// at a pace are placed, and refused, one by one.
TEST(LineInput, LengthLimitRefusesWholeRuns) {
  struct Case {
    const char* name;
    int maxLength;
    std::string typedAhead;
    std::vector<std::string> typedLater;  // each at its own later moment
    const char* answer;
    int bells;
  };
  // "NORTHWEST" typed ahead is one run of 9, too long for 6, so nothing is placed and one bell
  // rings; typed singly, 6 letters are placed and 3 ring. Of 17 characters with room for 10, the
  // run of 16 is refused and the lone Q fits. A tab from offset 9 needs 7 spaces up to 16, past
  // the limit of 10.
  const Case kCases[] = {
      {"direction limit, typed ahead", 6, "NORTHWEST", {}, "", 1},
      {"direction limit, typed at a pace", 6, "", {"N", "O", "R", "T", "H", "W", "E", "S", "T"}, "NORTHW", 3},
      {"17 ahead with 10 left: the first 16 go", 10, "ABCDEFGHIJKLMNOPQ", {}, "Q", 1},
      {"exactly the limit", 16, "ABCDEFGHIJKLMNOP", {}, "ABCDEFGHIJKLMNOP", 0},
      {"tab run refused whole", 10, "ABCDEFGHI\t", {}, "ABCDEFGHI", 1},
      {"tab run that fits", 10, "AB\t", {"X"}, "AB      X", 0},
      {"right at the end of a full line", 2, "AB", {"\x1c"}, "AB", 1},
      {"insert into a full line", 3, "ABC", {"\x0b", "\x12", "X"}, "ABC", 1},
      {"overwrite in a full line", 3, "ABC", {"\x0b", "X"}, "XBC", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.host.type(c.typedAhead);
    std::int64_t tick = 0;
    // The steps of 10 ticks let the editor handle one text before the next arrives; at the same
    // tick they would join into one run.
    for (const std::string& later : c.typedLater) rig.host.typeAt(tick += 10, later);
    // Enter comes last, at a tick of its own.
    rig.host.typeAt(tick + 10, "\r");
    EXPECT_EQ(rig.input.inputLine("", c.maxLength), c.answer);
    EXPECT_EQ(rig.host.bells, c.bells);
  }
}

TEST(LineInput, FullLineOf255RefusesMoreButStillEdits) {
  Rig rig;
  // 15 runs of 16 make 240 characters, and a last run of 15 brings the line to exactly 255.
  rig.host.type(std::string(255, 'A'));
  rig.host.typeAt(10, "B");                // at the end
  rig.host.typeAt(20, "\x0b\x12" "C");      // Home, insert mode, C at the start
  rig.host.typeAt(30, "\x08" "D\r");  // backspace at 0 frees a place for D
  const Text answer = rig.input.inputLine("");
  // One bell for the B at the end and one for the C, which has no room to be inserted. The
  // backspace is silent, and as it keeps insert mode, D goes in before the 254 letters left.
  EXPECT_EQ(rig.host.bells, 2);
  EXPECT_EQ(answer, "D" + std::string(254, 'A'));
  EXPECT_EQ(rig.screen.cellCodeAt(1, 1), 'D') << rig.screen.dump();
}

TEST(LineInput, TypedAheadRunsOf16OverflowTheLimitWithTheSixteenth) {
  Rig rig;
  rig.host.type(std::string(256, 'A') + "\r");
  // 15 runs give 240 characters. The 16th would make 256, one over the limit of 255, and is
  // refused whole, although 15 of its letters would have fitted.
  EXPECT_EQ(rig.input.inputLine("").size(), 240u);
  EXPECT_EQ(rig.host.bells, 1);
}

TEST(LineInput, MaxLengthOutOfRangeIsFatal) {
  Rig rig;
  // The two values just outside the range of 1 to 255.
  for (int bad : {0, 256}) EXPECT_THROW(rig.input.editLine("", bad), console::FatalError);
}

TEST(LineInput, PromptIgnoresTheFitRule) {
  Rig rig;
  rig.screen.moveCursor(5, 30);
  rig.host.type("A\r");
  EXPECT_EQ(rig.input.inputLine(SYMBOL_PROMPT), "A");
  // Columns 30 to 40 take 11 characters of the prompt and the rest runs on in row 6. The prompt is
  // split there and not moved to the next row whole.
  EXPECT_EQ(rig.shownRow(5).substr(29), "AND PRESS E");
  EXPECT_EQ(rig.shownRow(6), "NTER A");
  EXPECT_EQ(rig.cursor(), (Place{7, 1}));
}

TEST(LineInput, PromptEndingInTheLastColumnStartsTheLineOnTheNextRow) {
  Rig rig;
  rig.fillRow(6, 'X');
  rig.screen.moveCursor(5, 25);
  rig.host.typeAt(10, "Q");
  EXPECT_THROW(rig.input.inputLine(SYMBOL_PROMPT), fakes::ScriptEnded);
  // The prompt's 16 characters fill columns 25 to 40, so the first wait is already at the start of
  // row 6.
  EXPECT_EQ(rig.waitedAt, (std::vector<Place>{{6, 1}, {6, 2}}));
  EXPECT_EQ(rig.shownRow(5).substr(24), "AND PRESS ENTER");
  // Only the cell under the Q changes; the prompt's running on to this row blanks nothing in it.
  EXPECT_EQ(rig.shownRow(6), "Q" + std::string(39, 'X'));
  EXPECT_EQ(rig.cursor(), (Place{6, 2}));
}

TEST(LineInput, EmptyPromptTypesAtTheCursor) {
  Rig rig;
  rig.screen.moveCursor(3, 7);
  rig.host.type("ANN\r");
  EXPECT_EQ(rig.input.inputLine(""), "ANN");
  // The six blanks are columns 1 to 6, left of where the typing began.
  EXPECT_EQ(rig.shownRow(3), "      ANN");
  EXPECT_EQ(rig.cursor(), (Place{4, 1}));
}

TEST(LineInput, SymbolAnswerIsShownAfterThePrompt) {
  Rig rig;
  rig.screen.moveCursor(21, 1);
  rig.host.type("A\r");
  EXPECT_EQ(rig.input.inputLine(SYMBOL_PROMPT), "A");
  EXPECT_EQ(rig.screen.cellCodeAt(21, 17), 'A');
  EXPECT_EQ(rig.cursor(), (Place{22, 1}));
}

// The direction prompt fills columns 1 to 33: the 7th character lands in
// column 40 and the cursor goes on to the next row at once.
TEST(LineInput, CursorNeverWaitsPastTheLastColumn) {
  {
    Rig rig;
    rig.fillRow(23, 'X');
    rig.screen.moveCursor(22, 1);
    rig.host.type("NORTHWE");
    // Without Enter the script ends while the editor waits, so the cursor can be seen where the
    // seventh letter left it.
    EXPECT_THROW(rig.input.inputLine(DIRECTION_PROMPT), fakes::ScriptEnded);
    EXPECT_EQ(rig.cursor(), (Place{23, 1}));
    EXPECT_EQ(rig.shownRow(23), " " + std::string(39, 'X'));  // blanked where the cursor went on
  }
  Rig rig;
  rig.fillRow(23, 'X');
  rig.screen.moveCursor(22, 1);
  rig.host.type("NORTHWE");
  // Then, one at a time: S, Backspace, Left, Right, Home, End, Enter.
  const char* later[] = {"S", "\x08", "\x1d", "\x1c", "\x0b", "\x0e", "\r"};
  std::int64_t tick = 0;
  for (const char* k : later) rig.host.typeAt(tick += 10, k);
  EXPECT_EQ(rig.input.inputLine(DIRECTION_PROMPT), "NORTHWE");
  // The first wait is before the S, and the others follow one key each. S moves the cursor to
  // column 2 and Backspace takes it back; Left steps up onto the E in column 40 and Right down
  // again. Home goes to column 34, just behind the prompt, and End returns to row 23.
  EXPECT_EQ(rig.waitedAt, (std::vector<Place>{{23, 1}, {23, 2}, {23, 1}, {22, 40}, {23, 1}, {22, 34}, {23, 1}}));
  EXPECT_EQ(rig.shownRow(22), DIRECTION_PROMPT + "NORTHWE");
  EXPECT_EQ(rig.shownRow(23), " " + std::string(39, 'X'));
  // The line's end counts as being on row 23, though no letter stands there, so Enter goes on to
  // row 24.
  EXPECT_EQ(rig.cursor(), (Place{24, 1}));
}

TEST(LineInput, LineRunsOnFromTheLastRowByScrolling) {
  Rig rig;
  rig.fillRow(2, 'U');
  rig.screen.moveCursor(24, 1);
  rig.host.type("NORTHWE");
  const char* later[] = {"\x0b", "X", "\x0e", "\r"};  // Home, X, End, Enter
  std::int64_t tick = 0;
  for (const char* k : later) rig.host.typeAt(tick += 10, k);
  EXPECT_EQ(rig.input.inputLine(DIRECTION_PROMPT), "XORTHWE");
  // One scroll when the line filled row 24, one for the line end after Enter.
  EXPECT_EQ(rig.waitedAt, (std::vector<Place>{{24, 1}, {23, 34}, {23, 35}, {24, 1}}));
  // The row of U moves from row 2 to row 1 and then off the screen, which takes two scrolls. The
  // prompt's place in row 22 rules out a third.
  EXPECT_EQ(rig.shownRow(1), "");
  EXPECT_EQ(rig.shownRow(22), DIRECTION_PROMPT + "XORTHWE");
  EXPECT_EQ(rig.shownRow(23), "");
  EXPECT_EQ(rig.cursor(), (Place{24, 1}));
}

// A line that grows into the last column of row 24 while the cursor is
// elsewhere scrolls only when the cursor gets to its end.
TEST(LineInput, InsertFillingTheLastRowScrollsWhenTheCursorGoesToTheEnd) {
  Rig rig;
  rig.fillRow(2, 'U');
  rig.screen.moveCursor(24, 1);
  rig.host.type(std::string(39, 'A'));
  const char* later[] = {"\x0b\x12" "B", "\x0e", "C", "\r"};  // Home, Ins, B; End; C
  std::int64_t tick = 0;
  for (const char* k : later) rig.host.typeAt(tick += 10, k);
  EXPECT_EQ(rig.input.inputLine(""), "B" + std::string(39, 'A') + "C");
  EXPECT_EQ(rig.waitedAt, (std::vector<Place>{{24, 40}, {24, 2}, {24, 1}, {24, 2}}));
  EXPECT_EQ(rig.shownRow(1), "");  // scrolled out: once at End, once after Enter
  EXPECT_EQ(rig.shownRow(22), "B" + std::string(39, 'A'));
  EXPECT_EQ(rig.shownRow(23), "C");
}

TEST(LineInput, EscBlanksALineOverSeveralRows) {
  Rig rig;
  rig.fillRow(23, 'M');
  rig.screen.moveCursor(24, 1);
  rig.host.type(std::string(100, 'A'));
  rig.host.typeAt(10, "\x1b");
  rig.host.typeAt(20, "B\r");
  EXPECT_EQ(rig.input.inputLine(""), "B");
  // 100 letters take two full rows and 20 columns of a third. Starting in row 24 they scroll
  // twice, so the line covers rows 22 to 24, and Esc goes back to its new start in row 22.
  EXPECT_EQ(rig.waitedAt, (std::vector<Place>{{24, 21}, {22, 1}}));
  // The row of M was above the line and moved up with it from 23 to 21; Esc must blank only the
  // line's own rows.
  EXPECT_EQ(rig.shownRow(21), std::string(40, 'M'));
  EXPECT_EQ(rig.shownRow(22), "B");
  EXPECT_EQ(rig.shownRow(23), "");
  EXPECT_EQ(rig.shownRow(24), "");
}

TEST(LineInput, RefusedAnswerIsAskedForAgainTwoRowsDown) {
  Rig rig;
  rig.fillRow(22, 'K');
  rig.screen.moveCursor(21, 1);
  rig.host.type("A,\rB\r");
  EXPECT_EQ(rig.input.inputLine(SYMBOL_PROMPT), "B");
  // The line end after the second answer scrolled everything up one row.
  EXPECT_EQ(rig.shownRow(20), SYMBOL_PROMPT + "A,");
  // Enter after "A," leaves the cursor on row 22, but the message is written on row 23 and the
  // prompt on row 24, so the row between keeps its K's.
  EXPECT_EQ(rig.shownRow(21), std::string(40, 'K'));
  EXPECT_EQ(rig.shownRow(22), "Redo from start");
  EXPECT_EQ(rig.shownRow(23), SYMBOL_PROMPT + "B");
  EXPECT_EQ(rig.cursor(), (Place{24, 1}));
}

TEST(LineInput, EditLineRefusesWithoutAMessage) {
  Rig rig;
  rig.screen.moveCursor(10, 1);
  rig.host.type("A,\rB\r");
  // A refused line gives nothing, and the cursor has already gone to the next row. Asking again is
  // up to the caller, as the second call does here.
  EXPECT_EQ(rig.input.editLine(SYMBOL_PROMPT), std::nullopt);
  EXPECT_EQ(rig.cursor(), (Place{11, 1}));
  EXPECT_EQ(rig.input.editLine(SYMBOL_PROMPT), "B");
  EXPECT_EQ(rig.shownRow(11), SYMBOL_PROMPT + "B");
  EXPECT_EQ(rig.shownRow(12), "");
}

TEST(LineInput, PromptAgainOverALongerAnswerLeavesItsRestVisible) {
  Rig rig;
  rig.screen.moveCursor(22, 1);
  rig.host.type("NORTH\r");
  EXPECT_EQ(rig.input.inputLine(DIRECTION_PROMPT), "NORTH");
  rig.screen.moveCursor(22, 1);
  rig.host.type("N\r");
  EXPECT_EQ(rig.input.inputLine(DIRECTION_PROMPT), "N");
  // Only the N is written over the old answer, so "ORTH" stays on the screen. The answer above is
  // still "N", so it comes from the typed line and not from the row.
  EXPECT_EQ(rig.shownRow(22), DIRECTION_PROMPT + "NORTH");
}

TEST(LineInput, BreakEndsTheProgram) {
  struct Case {
    const char* name;
    Script script;
    std::string row21;
  };
  // The mark is printed at the cursor, not at the end of the line: after Home its 7 characters
  // cover "ABC". In the first two cases "XYZ" is still pending at the break and must not end the
  // pause.
  const Case kCases[] = {
      {"Ctrl+C after the text", {"A", CTRL_C, "XYZ"}, SYMBOL_PROMPT + "A*Break*"},
      {"break key, typed ahead", {"AB", fakes::breakKey(), "XYZ"}, SYMBOL_PROMPT + "AB*Break*"},
      {"at the cursor", {"ABC", HOME, CTRL_C}, SYMBOL_PROMPT + "*Break*"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.screen.moveCursor(21, 1);
    rig.press(c.script);
    rig.host.typeAt(100, "Q");   // typed during the pause: discarded
    rig.host.typeAt(1000, "K");  // the key that ends it
    try {
      rig.input.inputLine(SYMBOL_PROMPT);
      // Reached only if inputLine returns, which would mean the break was taken as an ordinary
      // key.
      ADD_FAILURE() << "no end of the program";
    } catch (const console::ProgramEnd& end) {
      // A break is an ordinary end of the program, with neither a failure status nor a signal.
      EXPECT_EQ(end.status, 0);
      EXPECT_EQ(end.signal, 0);
    }
    EXPECT_EQ(rig.shownRow(21), c.row21);
    EXPECT_EQ(rig.shownRow(22), "Hit any key to return to system");
    EXPECT_EQ(rig.cursor(), (Place{23, 1}));
    // The Q at tick 100 would have ended the pause early; 1000 shows that the K did.
    EXPECT_EQ(rig.host.elapsedTicks(), 1000);
    EXPECT_EQ(rig.host.keysLeft(), 0u);
  }
}

TEST(TakeAnswer, TypedTextsToAnswers) {
  struct Case {
    const char* typed;
    std::optional<Text> answer;
  };
  // Without quotes the blanks at both ends go and a comma refuses the answer. A quote as the first
  // character after blanks keeps everything up to the closing quote, commas and blanks included,
  // and only blanks may follow it. With no closing quote the text runs to the end with its
  // trailing blanks. A quote further in, as in A"B", is an ordinary character.
  const Case kCases[] = {
      {"", ""},
      {"    ", ""},
      {"  A  ", "A"},
      {"A B", "A B"},
      {"a", "a"},
      {"A.", "A."},
      {"A,", std::nullopt},
      {"A,B", std::nullopt},
      {",", std::nullopt},
      {"\"A,B\"", "A,B"},
      {"\" A \"", " A "},
      {"  \" A \"   ", " A "},
      {"\"\"", ""},
      {"\"A\"B", std::nullopt},
      {"\"A\" ,", std::nullopt},
      {"\"AB", "AB"},
      {"\"AB  ", "AB  "},
      {"\"A,B", "A,B"},
      {"A\"B\"", "A\"B\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(console::takeAnswer(c.typed), c.answer) << '[' << c.typed << ']';
}

}  // namespace
