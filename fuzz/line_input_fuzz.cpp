// Any key sequence into the line editor on a text screen, checked against a
// plain model of the editing rules: each time the editor waits for a key the
// line shown on the screen is the model's line (never longer than the
// limit), the cursor is on the screen at the model's cursor index with the
// shape of the insert mode, and the bells are the model's; every answer is
// the one the answer rules take from the model's line.
//
// Input: five bytes of set-up (screen width and which call, the length
// limit, the row and column the prompt starts at, the prompt's length),
// then keys: a byte 1..254 is that ordinary key; 0 then s is the extended
// key with scan code s (s = 0: the break key); 255 then 0 ends a burst of
// keys typed together (the editor finds no further key waiting), 255 then
// anything else is the ordinary key 255.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "support/fake_host.h"

namespace {

using console::KeyPress;

constexpr std::size_t RUN_LIMIT = 16;
constexpr int LAST_SCROLL_ROW = console::SCROLL_ROWS;

[[noreturn]] void fail(const std::string& what, const console::TextScreen& screen) {
  std::fprintf(stderr, "line input: %s\n%s", what.c_str(), screen.dump().c_str());
  std::abort();
}

// --- the rules, as the model keeps them ------------------------------------------

enum class Act {
  Type, Finish, BackDelete, DeleteHere, Left, Right, Home, End, WordLeft, WordRight,
  DeleteToEnd, Empty, Insert, Tab, Nothing, NothingInsertOff, Break, Beep,
};

Act actOf(const KeyPress& key) {
  if (key.kind == KeyPress::Kind::Break) return Act::Break;
  const int c = key.code;
  if (key.kind == KeyPress::Kind::Extended) {
    if ((c >= 59 && c <= 68) || c == 133 || c == 134) return Act::Nothing;
    switch (c) {
      case 83: return Act::DeleteHere;
      case 75: return Act::Left;
      case 77: return Act::Right;
      case 71: return Act::Home;
      case 79: return Act::End;
      case 115: return Act::WordLeft;
      case 116: return Act::WordRight;
      case 117: return Act::DeleteToEnd;
      case 82: return Act::Insert;
      default: return Act::Beep;
    }
  }
  if (c >= 32) return Act::Type;
  switch (c) {
    case 1: case 4: case 15: case 16: case 17: case 19: case 22: case 23: case 24: case 25: case 26:
      return Act::Type;
    case 13: return Act::Finish;
    case 8: return Act::BackDelete;
    case 29: return Act::Left;
    case 28: return Act::Right;
    case 11: return Act::Home;
    case 14: return Act::End;
    case 2: return Act::WordLeft;
    case 6: return Act::WordRight;
    case 5: return Act::DeleteToEnd;
    case 27: case 21: return Act::Empty;
    case 18: return Act::Insert;
    case 9: return Act::Tab;
    case 10: return Act::NothingInsertOff;
    case 20: return Act::Nothing;
    case 3: return Act::Break;
    default: return Act::Beep;
  }
}

bool keepsInsert(Act act) {
  switch (act) {
    case Act::Type: case Act::BackDelete: case Act::DeleteHere: case Act::Insert: case Act::Tab:
    case Act::Nothing: case Act::Beep: case Act::Break:
      return true;
    default:
      return false;
  }
}

bool inWord(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The answer rules, or nothing for a refused text.
std::optional<std::string> answerOf(const std::string& typed) {
  std::size_t i = 0;
  while (i < typed.size() && typed[i] == ' ') ++i;
  if (i == typed.size()) return std::string();
  if (typed[i] == '"') {
    std::string inside;
    std::size_t k = i + 1;
    while (k < typed.size() && typed[k] != '"') inside += typed[k++];
    if (k < typed.size()) {
      for (++k; k < typed.size(); ++k) {
        if (typed[k] != ' ') return std::nullopt;
      }
    }
    return inside;
  }
  std::string answer = typed.substr(i);
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  if (answer.find(',') != std::string::npos) return std::nullopt;
  return answer;
}

// Where the screen's cursor goes when text is put out with putChar: the
// column may be one past the last (waiting to wrap), and a line end from the
// last row of the scrolling area scrolls.
struct Teletype {
  int width;
  int row;
  int column;
  void lineEnd() {
    column = 1;
    if (row < LAST_SCROLL_ROW) ++row;
  }
  void put(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (column == width + 1) lineEnd();
      ++column;
    }
  }
};

// One line being edited.
struct Line {
  int width = 40;
  int start = 0;  // cell number of the line's first character when it began (row-major from 0)
  std::size_t limit = console::MAX_INPUT_LENGTH;
  std::string text;
  std::size_t index = 0;
  bool insert = false;
  std::string run;
  int furthest = -1;  // the furthest cell of the line written to so far
  int shown = 0;      // cells from the start that have shown a character of the line

  int scrolled() const {
    if (furthest < 0) return 0;
    return std::max(0, (start + furthest) / width + 1 - LAST_SCROLL_ROW);
  }
  int cellOf(std::size_t k) const { return start - scrolled() * width + static_cast<int>(k); }

  void written() {
    int last = static_cast<int>(text.size()) - 1;
    // The cursor never waits past the last column: at the end of a line
    // that fills its row it goes on to the next row, writing a space there.
    if (index == text.size() && !text.empty() && (start + static_cast<int>(text.size())) % width == 0) {
      last = static_cast<int>(text.size());
    }
    furthest = std::max(furthest, last);
    shown = std::max(shown, last + 1);
  }
};

struct Finished {
  std::string typed;
  std::optional<std::string> answer;
};

struct Model {
  int bells = 0;
  bool broken = false;
  std::vector<Finished> finished;
  std::optional<Line> line;

  void place(Line& l, const std::string& run) {
    if (run.empty()) return;
    const std::size_t length = l.insert ? l.text.size() + run.size() : std::max(l.text.size(), l.index + run.size());
    if (length > l.limit) {
      ++bells;
      return;
    }
    if (l.insert) {
      l.text.insert(l.index, run);
    } else {
      l.text.replace(l.index, std::min(run.size(), l.text.size() - l.index), run);
    }
    l.index += run.size();
    l.written();
  }

  // Acts on one key; false once the line is finished or broken off.
  bool key(const KeyPress& key) {
    Line& l = *line;
    const Act act = actOf(key);
    if (act == Act::Type) {
      if (l.run.size() == RUN_LIMIT) {
        place(l, l.run);
        l.run.clear();
      }
      l.run += static_cast<char>(key.code);
      return true;
    }
    place(l, l.run);
    l.run.clear();
    if (!keepsInsert(act)) l.insert = false;
    std::string& t = l.text;
    std::size_t& i = l.index;
    switch (act) {
      case Act::Finish:
        finished.push_back({t, answerOf(t)});
        return false;
      case Act::Break:
        broken = true;
        return false;
      case Act::BackDelete:
        if (i > 0) {
          t.erase(--i, 1);
        } else if (!t.empty()) {
          t.erase(0, 1);
        }
        break;
      case Act::DeleteHere:
        if (i < t.size()) t.erase(i, 1);
        break;
      case Act::Left:
        if (i > 0) --i;
        break;
      case Act::Right:
        if (i < t.size()) {
          ++i;
        } else {
          place(l, " ");
        }
        break;
      case Act::Home: i = 0; break;
      case Act::End: i = t.size(); break;
      case Act::WordLeft:
        while (i > 0 && !inWord(t[i - 1])) --i;
        while (i > 0 && inWord(t[i - 1])) --i;
        break;
      case Act::WordRight:
        while (i < t.size() && inWord(t[i])) ++i;
        while (i < t.size() && !inWord(t[i])) ++i;
        break;
      case Act::DeleteToEnd: t.erase(i); break;
      case Act::Empty:
        t.clear();
        i = 0;
        break;
      case Act::Insert: l.insert = !l.insert; break;
      case Act::Tab: place(l, std::string(8 - i % 8, ' ')); break;
      case Act::Beep: ++bells; break;
      case Act::Type: case Act::Nothing: case Act::NothingInsertOff: break;
    }
    l.written();
    return true;
  }

  // The end of a burst: nothing more is waiting, so the pending run goes on.
  void burstEnds() {
    if (!line) return;
    place(*line, line->run);
    line->run.clear();
  }
};

struct Setup {
  int width = 40;
  bool oneRound = false;  // editLine rather than inputLine
  int limit = console::MAX_INPUT_LENGTH;
  int row = 1;
  int column = 1;
  std::string prompt;
};

// Runs the editor and the model side by side. The model follows the keys
// the editor has taken: all those released so far each time the editor
// waits (a burst is released per wait), and up to the line's Enter each
// time a call returns.
class Harness {
 public:
  Harness(const Setup& setup, std::vector<std::vector<KeyPress>> bursts)
      : setup_(setup), bursts_(std::move(bursts)), host_(80), screen_(host_), keyboard_(host_, host_),
        input_(screen_, keyboard_, host_) {
    if (setup.width == 40) screen_.setTextMode40();
    // Earlier printing everywhere, so that what the editor leaves alone shows.
    for (int r = 1; r <= LAST_SCROLL_ROW; ++r) {
      screen_.moveCursor(r, 1);
      for (int c = 1; c <= screen_.width(); ++c) screen_.putChar('~');
    }
    screen_.moveCursor(setup.row, setup.column);
    tty_ = Teletype{screen_.width(), setup.row, setup.column};
    for (std::size_t b = 0; b < bursts_.size(); ++b) {
      for (const KeyPress& k : bursts_[b]) host_.pressAt(static_cast<std::int64_t>(b), k);
    }
    host_.onWait = [this] { checkWhileWaiting(); };
    beginLine();
  }

  void run() {
    try {
      for (;;) {
        if (setup_.oneRound) {
          returned(input_.editLine(setup_.prompt, setup_.limit));
        } else {
          returned(input_.inputLine(setup_.prompt, setup_.limit));
        }
      }
    } catch (const fakes::ScriptEnded&) {
      // Out of keys while waiting: for a line (checked at that wait) or for
      // the key after a break.
    } catch (const console::ProgramEnd& end) {
      catchUp(bursts_.size());
      if (!model_.broken) fail("the program ended without a break key", screen_);
      if (end.status != 0) fail("a break ended with status " + std::to_string(end.status), screen_);
    }
  }

 private:
  // The prompt is put out where the cursor is; the line starts after it, on
  // the next row when the prompt filled its row.
  void beginLine() {
    tty_.put(setup_.prompt.size());
    if (tty_.column == tty_.width + 1) tty_.lineEnd();
    Line l;
    l.width = tty_.width;
    l.start = (tty_.row - 1) * tty_.width + tty_.column - 1;
    l.limit = static_cast<std::size_t>(setup_.limit);
    model_.line = l;
  }

  // After Enter the cursor goes from the cell of the cursor index to the
  // next row; a text refused by inputLine adds its message, and the prompt
  // comes again.
  void endLine() {
    const Line& l = *model_.line;
    const int cell = l.cellOf(l.index);
    tty_.row = cell / tty_.width + 1;
    tty_.column = cell % tty_.width + 1;
    tty_.lineEnd();
    if (!setup_.oneRound && !model_.finished.back().answer) {
      tty_.lineEnd();
      tty_.put(15);  // "Redo from start"
      tty_.lineEnd();
    }
    beginLine();
  }

  // One more step of the model: a key, or the end of a burst.
  void step() {
    const auto& burst = bursts_[consumed_];
    if (keyInBurst_ < burst.size()) {
      if (!model_.key(burst[keyInBurst_++]) && !model_.broken) endLine();
      return;
    }
    model_.burstEnds();
    ++consumed_;
    keyInBurst_ = 0;
  }

  void catchUp(std::size_t bursts) {
    while (consumed_ < bursts && !model_.broken) step();
  }

  void returned(const std::optional<std::string>& answer) {
    // inputLine returns only an answer it took; the refused texts before it
    // were asked again.
    for (;;) {
      while (next_ == model_.finished.size() && !model_.broken && consumed_ < bursts_.size()) step();
      if (next_ == model_.finished.size()) fail("the editor returned a line the model has not finished", screen_);
      const Finished& f = model_.finished[next_++];
      if (setup_.oneRound || f.answer) {
        if (answer != f.answer) fail("the answer differs for the typed text \"" + f.typed + "\"", screen_);
        return;
      }
    }
  }

  void checkWhileWaiting() {
    // At the n-th wait the first n bursts have been released and taken.
    ++waits_;
    catchUp(std::min(bursts_.size(), waits_));
    if (model_.broken) {
      const std::string row = screen_.rowText(screen_.cursorRow());
      if (row.rfind("Hit any key to return to system", 0) != 0) fail("a break key did not break", screen_);
      return;
    }
    const Line& l = *model_.line;
    const int w = screen_.width();
    if (l.text.size() > l.limit) fail("the model's line outgrew its limit", screen_);
    if (screen_.cursorColumn() < 1 || screen_.cursorColumn() > w) {
      fail("the cursor waits in column " + std::to_string(screen_.cursorColumn()), screen_);
    }
    if (screen_.cursorRow() < 1 || screen_.cursorRow() > LAST_SCROLL_ROW) {
      fail("the cursor is on row " + std::to_string(screen_.cursorRow()), screen_);
    }
    if (host_.cursorRow != screen_.cursorRow() || host_.cursorColumn != screen_.cursorColumn()) {
      fail("the display's cursor is not the screen's", screen_);
    }
    const console::CursorLook look{true, l.insert ? 4 : 7, 7};
    if (!(host_.cursor == look)) fail("the cursor's shape is not the insert mode's", screen_);
    if (l.cellOf(l.index) != (screen_.cursorRow() - 1) * w + screen_.cursorColumn() - 1) {
      fail("the cursor is at row " + std::to_string(screen_.cursorRow()) + " column " +
               std::to_string(screen_.cursorColumn()) + ", not at index " + std::to_string(l.index) + " of \"" +
               l.text + "\"",
           screen_);
    }
    for (int k = 0; k < l.shown; ++k) {
      const int cell = l.cellOf(static_cast<std::size_t>(k));
      if (cell < 0) fail("the line's start scrolled off the screen", screen_);
      const int expected = k < static_cast<int>(l.text.size()) ? static_cast<unsigned char>(l.text[k]) : ' ';
      const int actual = screen_.cellAt(cell / w + 1, cell % w + 1).code;
      if (actual != expected) {
        fail("character " + std::to_string(k) + " of \"" + l.text + "\" shows as " + std::to_string(actual), screen_);
      }
    }
    if (host_.bells != model_.bells) {
      fail(std::to_string(host_.bells) + " bells, the model rang " + std::to_string(model_.bells), screen_);
    }
  }

  Setup setup_;
  std::vector<std::vector<KeyPress>> bursts_;
  fakes::FakeHost host_;
  console::TextScreen screen_;
  console::Keyboard keyboard_;
  console::LineInput input_;
  Model model_;
  Teletype tty_{40, 1, 1};
  std::size_t consumed_ = 0;
  std::size_t keyInBurst_ = 0;
  std::size_t next_ = 0;  // the model's next finished line to compare
  std::size_t waits_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  Setup setup;
  setup.width = (data[0] & 1) ? 80 : 40;
  setup.oneRound = (data[0] & 2) != 0;
  setup.limit = data[1] == 0 ? console::MAX_INPUT_LENGTH : data[1];
  setup.row = 1 + data[2] % LAST_SCROLL_ROW;
  setup.column = 1 + data[3] % setup.width;
  setup.prompt = std::string(data[4] % 48, 'P');

  std::vector<std::vector<KeyPress>> bursts(1);
  for (std::size_t i = 5; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0 && i + 1 < size) {
      const std::uint8_t s = data[++i];
      bursts.back().push_back(s == 0 ? fakes::breakKey() : fakes::extended(s));
    } else if (b == 255 && i + 1 < size) {
      if (data[++i] == 0) {
        if (!bursts.back().empty()) bursts.emplace_back();
      } else {
        bursts.back().push_back(fakes::key(255));
      }
    } else if (b != 0) {
      bursts.back().push_back(fakes::key(b));
    }
  }
  if (bursts.back().empty()) bursts.pop_back();
  Harness(setup, std::move(bursts)).run();
  return 0;
}
