/*
 * Reads one line of text with editing on the screen, asking again while the answer cannot be
 * taken. Each key becomes an action: characters gather in a short run, and other keys first place
 * that run and then act on the line. Changes to the line go through one routine, which redraws
 * from the first changed character and puts the cursor back. Screen places are computed from where
 * the line starts, so that start must follow the screen when it scrolls. Enter hands the text on
 * to be trimmed or unquoted.
 */
#include "console/line_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "console/pc_keys.h"
#include "console/program_end.h"

namespace console {
namespace {

// Keys typed ahead are placed together, at most this many at a time.
constexpr std::size_t RUN_CAPACITY = 16;
// Long enough to read the break message before a stray key ends it.
constexpr int BREAK_PAUSE_MILLISECONDS = 500;
constexpr int BELL_CODE = 7;
constexpr char SPACE = ' ';
constexpr int TAB_WIDTH = 8;

enum class Action {
  Type,          // an ordinary character, placed through the pending run
  Finish,
  DeleteBack,
  DeleteHere,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Empty,
  ToggleInsert,
  Tab,
  NothingInsertOff,
  Nothing,
  Break,
  Refuse,
};

// Codes 0, 7, 12, 30 and 31 have no case and lie below 32, so they are refused; the first group
// goes into the line as characters.
Action actionOfOrdinary(std::uint8_t code) {
  switch (code) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
      return Action::Type;
    case 2: return Action::WordLeft;
    case 3: return Action::Break;
    case 5: return Action::DeleteToEnd;
    case 6: return Action::WordRight;
    case 8: return Action::DeleteBack;
    case 9: return Action::Tab;
    case 10: return Action::NothingInsertOff;
    case 11: return Action::Home;
    case 13: return Action::Finish;
    case 14: return Action::End;
    case 18: return Action::ToggleInsert;
    case 20: return Action::Nothing;
    case 21: case 27: return Action::Empty;
    case 28: return Action::Right;
    case 29: return Action::Left;
    default: return code >= 32 ? Action::Type : Action::Refuse;
  }
}

// The extended keys the line edits with; the function keys do nothing and
// every other extended key is refused.
Action actionOfExtended(const KeyPress& key) {
  struct Edit {
    PcKey key;
    PcModifier modifier;
    Action action;
  };
  static constexpr Edit EDITS[] = {
      {PcKey::HOME, PcModifier::NONE, Action::Home},        {PcKey::LEFT, PcModifier::NONE, Action::Left},
      {PcKey::RIGHT, PcModifier::NONE, Action::Right},      {PcKey::END, PcModifier::NONE, Action::End},
      {PcKey::INSERT, PcModifier::NONE, Action::ToggleInsert}, {PcKey::DELETE, PcModifier::NONE, Action::DeleteHere},
      {PcKey::LEFT, PcModifier::CTRL, Action::WordLeft},    {PcKey::RIGHT, PcModifier::CTRL, Action::WordRight},
      {PcKey::END, PcModifier::CTRL, Action::DeleteToEnd},
  };
  for (const Edit& edit : EDITS) {
    if (pcKey(edit.key).with(edit.modifier) == key) return edit.action;
  }
  for (int number = 1; number <= 12; ++number) {
    if (pcKey(functionKey(number)).plain == key) return Action::Nothing;
  }
  return Action::Refuse;
}

Action actionOf(const KeyPress& key) {
  switch (key.kind) {
    case KeyPress::Kind::Ordinary: return actionOfOrdinary(key.code);
    case KeyPress::Kind::Extended: return actionOfExtended(key);
    case KeyPress::Kind::Break: return Action::Break;
  }
  return Action::Refuse;
}

// Deleting one character and Tab are not listed, so insert mode stays on through them.
bool switchesInsertOff(Action action) {
  switch (action) {
    case Action::Finish: case Action::Left: case Action::Right: case Action::Home: case Action::End:
    case Action::WordLeft: case Action::WordRight: case Action::DeleteToEnd: case Action::Empty:
    case Action::NothingInsertOff:
      return true;
    default:
      return false;
  }
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Rounds down for a negative dividend too: -1 by 40 gives -((1 + 39) / 40) = -1, where plain
// division gives 0. The start row can drop below 1 when the screen scrolls.
int floorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void putText(TextScreen& screen, const Text& text) {
  for (unsigned char c : text) screen.putChar(c);
}

// One round of editing: the line, where it stands on the screen, and the
// keys that come in until Enter.
class LineEditor {
 public:
  LineEditor(TextScreen& screen, Keyboard& keyboard, Waiter& waiter, int maxLength)
      : screen_(screen), keyboard_(keyboard), waiter_(waiter),
        maxLength_(static_cast<std::size_t>(maxLength)), width_(screen.width()) {
    // A prompt that filled its row leaves the cursor waiting past the last
    // column; the line starts on the next row.
    if (screen_.cursorColumn() > width_) {
      put(SPACE);
      screen_.moveCursor(std::nullopt, screen_.cursorColumn() - 1);
    }
    // Read only after the wrap above, which may have moved the cursor to another row.
    startRow_ = screen_.cursorRow();
    startColumn_ = screen_.cursorColumn();
  }

  // The typed text once Enter comes; a break ends the program instead.
  Text edit() {
    for (;;) {
      const KeyPress key = nextKey();
      const Action action = actionOf(key);
      if (action == Action::Type) {
        if (run_.size() == RUN_CAPACITY) placePendingRun();
        run_ += static_cast<char>(key.code);
        // The run is placed as soon as no key waits, so it is never pending while the editor
        // sleeps.
        if (!keyboard_.keyWaiting()) placePendingRun();
        continue;
      }
      // The run was typed before this key, so it must enter the line, under the insert mode it was
      // typed in, before the action changes either.
      placePendingRun();
      if (switchesInsertOff(action)) insert_ = false;
      if (action == Action::Finish) return line_;
      act(action);
    }
  }

 private:
  struct Place {
    int row;
    int column;  // may be width + 1: just after a character in the last column
  };

  KeyPress nextKey() {
    // The shape is set only when the editor is about to sleep: the lower half for inserting, an
    // underline for overwriting.
    if (!keyboard_.keyWaiting()) screen_.showCursorShape(insert_ ? 4 : 7, 7);
    return keyboard_.waitKeyPress();
  }

  // Cases that change the line set index_ first, because change() ends by placing the cursor
  // there.
  void act(Action action) {
    const std::size_t length = line_.size();
    switch (action) {
      case Action::DeleteBack:
        if (index_ > 0) {
          --index_;
          change(line_.substr(0, index_) + line_.substr(index_ + 1), index_);
        } else if (length > 0) {
          // With nothing before the cursor the first character goes instead: abc at index 0
          // becomes bc.
          change(line_.substr(1), 0);
        }
        break;
      case Action::DeleteHere:
        if (index_ < length) change(line_.substr(0, index_) + line_.substr(index_ + 1), index_);
        break;
      case Action::Left:
        if (index_ > 0) --index_;
        placeCursor();
        break;
      case Action::Right:
        if (index_ < length) {
          ++index_;
          placeCursor();
        } else {
          // At the line's end the key adds a space, under the same length limit as typing.
          placeRun(Text(1, SPACE));
        }
        break;
      case Action::Home:
        index_ = 0;
        placeCursor();
        break;
      case Action::End:
        index_ = length;
        placeCursor();
        break;
      // Goes back to the start of a word: in "ab, cd" index 6 moves to 4, and from there to 0.
      case Action::WordLeft:
        while (index_ > 0 && !isWordCharacter(line_[index_ - 1])) --index_;
        while (index_ > 0 && isWordCharacter(line_[index_ - 1])) --index_;
        placeCursor();
        break;
      // Goes on to the next word or the line's end: in "ab, cd" index 0 moves to 4, then to 6.
      case Action::WordRight:
        while (index_ < length && isWordCharacter(line_[index_])) ++index_;
        while (index_ < length && !isWordCharacter(line_[index_])) ++index_;
        placeCursor();
        break;
      case Action::DeleteToEnd:
        change(line_.substr(0, index_), index_);
        break;
      case Action::Empty:
        index_ = 0;
        change(Text(), 0);
        break;
      case Action::ToggleInsert:
        insert_ = !insert_;
        break;
      case Action::Tab:
        // Counted from the line's start, not the screen's column: index 3 gets 5 spaces, index 8
        // gets 8. When overwriting, they replace characters.
        placeRun(Text(TAB_WIDTH - index_ % TAB_WIDTH, SPACE));
        break;
      case Action::Break:
        // Never returns, so the bell below is not reached from here.
        breakOff();
      case Action::Refuse:
        screen_.putChar(BELL_CODE);
        break;
      case Action::Type: case Action::Finish: case Action::NothingInsertOff: case Action::Nothing:
        break;
    }
  }

  void placePendingRun() {
    placeRun(run_);
    run_.clear();
  }

  // Places the run whole or not at all: with a limit of 10 and the cursor after 8 characters, a
  // run of 3 rings the bell and all 3 are dropped.
  void placeRun(const Text& run) {
    if (run.empty()) return;
    const std::size_t length = line_.size();
    // Overwriting lengthens the line only past its end: length 5, index 3 and 4 new characters
    // give max(5, 7) = 7.
    const std::size_t newLength = insert_ ? length + run.size() : std::max(length, index_ + run.size());
    if (newLength > maxLength_) {
      screen_.putChar(BELL_CODE);
      return;
    }
    Text changed = line_.substr(0, index_) + run;
    const std::size_t rest = insert_ ? index_ : index_ + run.size();
    if (rest < length) changed += line_.substr(rest);
    // Kept from before the index moves, as the redraw starts at the run's first character.
    const std::size_t first = index_;
    index_ += run.size();
    change(std::move(changed), first);
  }

  // Shows the new line from its first changed place on, blanks what it no
  // longer covers, and puts the cursor back at the cursor index.
  void change(Text changed, std::size_t first) {
    const std::size_t oldLength = line_.size();
    line_ = std::move(changed);
    goTo(first);
    for (std::size_t k = first; k < line_.size(); ++k) put(line_[k]);
    // Deleting b from abcd redraws cd from index 1, then blanks the one cell left over.
    for (std::size_t k = std::max(first, line_.size()); k < oldLength; ++k) put(SPACE);
    placeCursor();
  }

  // The cursor at the cursor index, never waiting past the last column.
  void placeCursor() {
    goTo(index_);
    // Putting the character under the cursor, or a space at the line's end, forces the waiting
    // wrap; the cursor then steps back onto it.
    if (screen_.cursorColumn() > width_) {
      put(index_ < line_.size() ? line_[index_] : SPACE);
      screen_.moveCursor(std::nullopt, screen_.cursorColumn() - 1);
    }
  }

  // Puts the screen's cursor where the line's character `index` goes next,
  // as if the characters before it had just been put out.
  void goTo(std::size_t index) {
    const Place target = placeOf(index);
    if (screen_.cursorRow() == target.row && screen_.cursorColumn() == target.column) return;
    if (target.column <= width_) {
      screen_.moveCursor(target.row, target.column);
    } else {
      // moveCursor cannot reach the column past the last: print the
      // character before it once more instead.
      screen_.moveCursor(target.row, width_);
      // The index is at least 1 here, since the start column lies within the width.
      put(line_[index - 1]);
    }
  }

  // Gives column width + 1 rather than the next row's first, because that row may not be there
  // until a character is put and the screen scrolls.
  Place placeOf(std::size_t index) const {
    if (index == 0) return {startRow_, startColumn_};
    const Place before = cellOf(index - 1);
    return {before.row, before.column + 1};
  }

  // Counts cells from the screen's top left: with width 40, a start at row 5, column 39 and index
  // 3, the offset is 160 + 38 + 3 = 201, so row 6, column 2.
  Place cellOf(std::size_t index) const {
    const int offset = (startRow_ - 1) * width_ + (startColumn_ - 1) + static_cast<int>(index);
    return {floorDivide(offset, width_) + 1, offset - floorDivide(offset, width_) * width_ + 1};
  }

  // putChar, keeping the start position on the line when the screen scrolls.
  void put(char c) {
    // Tested before the character goes out, since putChar moves the cursor.
    if (screen_.cursorColumn() > width_ && screen_.cursorRow() >= SCROLL_ROWS) --startRow_;
    screen_.putChar(static_cast<unsigned char>(c));
  }

  [[noreturn]] void breakOff() {
    keyboard_.discardKeys();
    screen_.restoreCursor();
    putText(screen_, "*Break*");
    screen_.newLine();
    putText(screen_, "Hit any key to return to system");
    waiter_.pause(BREAK_PAUSE_MILLISECONDS);
    // Keys pressed during the pause are kept, and one of them would end the wait below at once.
    keyboard_.discardKeys();
    keyboard_.waitKey();
    screen_.newLine();
    throw ProgramEnd{0, 0, {}};
  }

  TextScreen& screen_;
  Keyboard& keyboard_;
  Waiter& waiter_;
  const std::size_t maxLength_;
  const int width_;
  int startRow_ = 1;
  int startColumn_ = 1;
  Text line_;
  // Runs from 0 to the line's length, where typing appends.
  std::size_t index_ = 0;
  bool insert_ = false;
  Text run_;
};

}  // namespace

LineInput::LineInput(TextScreen& screen, Keyboard& keyboard, Waiter& waiter)
    : screen_(screen), keyboard_(keyboard), waiter_(waiter) {}

Text LineInput::inputLine(const Text& prompt, int maxLength) {
  for (;;) {
    if (auto answer = editLine(prompt, maxLength)) return *answer;
    screen_.newLine();
    putText(screen_, "Redo from start");
    screen_.newLine();
  }
}

std::optional<Text> LineInput::editLine(const Text& prompt, int maxLength) {
  // Checked before the editor turns the limit into an unsigned size, where a negative one would
  // become huge.
  if (maxLength < 1 || maxLength > MAX_INPUT_LENGTH) illegalFunctionCall("editLine");
  putText(screen_, prompt);
  // Made after the prompt is out, because it takes the cursor's place as the line's start.
  LineEditor editor(screen_, keyboard_, waiter_, maxLength);
  const Text typed = editor.edit();
  screen_.restoreCursor();
  screen_.newLine();
  return takeAnswer(typed);
}

// Returns nothing when the line must be typed again, and an empty text for a blank one. A comma is
// taken only inside quotes: a,b is asked for again, while "a,b" gives a,b.
std::optional<Text> takeAnswer(const Text& typed) {
  const std::size_t first = typed.find_first_not_of(SPACE);
  if (first == Text::npos) return Text();
  if (typed[first] == '"') {
    const std::size_t close = typed.find('"', first + 1);
    // An unclosed quote takes all that follows it, trailing spaces included.
    if (close == Text::npos) return typed.substr(first + 1);
    // Only spaces may follow the closing quote, so "a" b is asked for again.
    if (typed.find_first_not_of(SPACE, close + 1) != Text::npos) return std::nullopt;
    return typed.substr(first + 1, close - first - 1);
  }
  const std::size_t last = typed.find_last_not_of(SPACE);
  Text answer = typed.substr(first, last - first + 1);
  if (answer.find(',') != Text::npos) return std::nullopt;
  return answer;
}

}  // namespace console
