// The real game in a pseudo-terminal, measured from the terminal's side:
// the processor it uses while it waits, the time from a key to its echo
// (next to cat's), the time to the title, its peak memory over a whole
// game played by a script, how soon it ends when the terminal closes, and
// how light its start is beside cat and two curses games (the first screen,
// the libraries mapped, the memory held) and beside its first note.
//
//   terminal_bench path/to/krawls [idle|echo|keys|startup|memory|hangup|light|version|firstnote|paste ...]
//
// Prints one line per figure, tab-separated: what, result, aim, verdict
// (bench/report.sh makes the table); progress goes to stderr.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/game_questions.h"
#include "terminal/pty_program.h"

namespace bench {
namespace {

constexpr milliseconds WAIT{15000};
constexpr int IDLE_SECONDS = 5;
constexpr int ECHO_KEYS = 200;
constexpr int LAUNCHES = 20;
constexpr int HANGUPS = 5;
constexpr double ECHO_AIM_MS = 0.5;

std::string binary;

std::vector<std::string> game() { return {binary, "--mute"}; }

std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

void row(const std::string& what, const std::string& result, const std::string& aim, const std::string& verdict) {
  std::printf("%s\t%s\t%s\t%s\n", what.c_str(), result.c_str(), aim.c_str(), verdict.c_str());
  std::fflush(stdout);
}

void progress(const std::string& text) { std::fprintf(stderr, "  %s\n", text.c_str()); }

[[noreturn]] void fail(const PtyProgram& program, const std::string& what) {
  throw std::runtime_error("did not see " + what + "; the screen:\n" + program.dump());
}

void expect(PtyProgram& program, bool seen, const std::string& what) {
  if (!seen) fail(program, what);
}

// The question the screen asks, as a player reads it.
support::Question question(const PtyProgram& p) {
  return support::questionOn([&](int row) { return p.rowText(row); }, p.cursor().row);
}

// The banner's 20 rows of 39 cells, framed in light shade, and the request
// to press a key under it: the title as it stands once fully drawn.
bool titleDrawn(const PtyProgram& p) {
  constexpr char32_t LIGHT_SHADE = U'\u2591';
  if (p.rowText(22) != support::TITLE_KEY_PROMPT) return false;
  for (int column = 1; column <= 39; ++column)
    if (p.glyphAt(1, column) != LIGHT_SHADE || p.glyphAt(20, column) != LIGHT_SHADE) return false;
  for (int r = 2; r <= 19; ++r)
    if (p.glyphAt(r, 1) != LIGHT_SHADE || p.glyphAt(r, 39) != LIGHT_SHADE || p.glyphAt(r, 40) != U' ') return false;
  return true;
}

void passTitle(PtyProgram& p) {
  expect(p, p.waitUntil([&] { return titleDrawn(p); }, WAIT), "the title");
  p.send(" ");
  expect(p, p.waitForRow(7, support::INSTRUCTIONS_QUESTION, WAIT), "the instructions question");
}

// From the instructions question to the first player's name prompt. The
// game forces capitals by swapping the case of letters, so small letters
// type capitals.
void toNamePrompt(PtyProgram& p, int players) {
  p.send("n");
  expect(p, p.waitForRow(1, support::PLAYER_COUNT_QUESTION, WAIT), "the players question");
  p.send(std::to_string(players));
  expect(p, p.waitForRow(2, " " + std::to_string(players) + " " + std::string(support::PLAYERS_RIGHT_QUESTION), WAIT), "the confirmation");
  p.send("y");
  expect(p, p.waitUntil([&] {
    return question(p) == support::Question::NAME && p.cursor().row == 6 && p.cursor().column == 1;
  }, WAIT), "the first name prompt");
}

// --- processor use while waiting ----------------------------------------------

void measureIdle(PtyProgram& p, const std::string& where) {
  p.settle(milliseconds{300});
  const CpuUse before = p.cpuUse();
  std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
  const CpuUse after = p.cpuUse();
  const long long ticks = after.ticks - before.ticks;
  const double ms = (after.nanoseconds - before.nanoseconds) / 1e6;
  const long long switches = after.switches - before.switches;
  const double percent = 100.0 * ms / (IDLE_SECONDS * 1000.0);
  row(format("CPU over %d s waiting %s", IDLE_SECONDS, where.c_str()),
      format("%.1f %% of a core (utime+stime %lld ticks; schedstat %.3f ms over %d threads; %lld context switches)",
             percent, ticks, ms, after.threads, switches),
      "0.0 %", percent < 0.05 ? "met" : "MISSED");
}

// --- key to screen ------------------------------------------------------------

struct EchoTimes {
  std::vector<double> ms;
  double median() const { return bench::median(ms); }
  double worst() const { return bench::worst(ms); }
  double p99() const { return bench::percentile(ms, 0.99); }
  std::string describe() const {
    return format("median %.3f ms, 99th percentile %.3f ms, worst %.3f ms", median(), p99(), worst());
  }
};

struct EchoTarget {
  PtyProgram& program;
  std::string key;
  char echo;
  EchoTimes times;
};

// Each key typed alone, then taken back with Backspace (untimed), so the
// line never reaches the name's length limit; every exchange is let settle
// before the next key, as a player's typing would. The programs take turns
// key by key, so a busy moment of the machine falls on all of them alike.
void timeEchoes(std::vector<EchoTarget>& targets) {
  for (int i = 0; i < ECHO_KEYS; ++i)
    for (EchoTarget& t : targets) {
      const auto ms = t.program.timeEcho(t.key, t.echo, milliseconds{3000});
      if (!ms) fail(t.program, "the echo of a typed key");
      t.times.ms.push_back(*ms);
      t.program.settle(milliseconds{5});
      t.program.send("\x7f");
      t.program.read(milliseconds{500});
      t.program.settle(milliseconds{5});
    }
}

void echoRows(const EchoTimes& game, const EchoTimes& cat, const EchoTimes& discipline) {
  const double medianGap = game.median() - cat.median();
  const double worstGap = game.worst() - cat.worst();
  const char* verdict = medianGap > ECHO_AIM_MS ? "MISSED" : worstGap > ECHO_AIM_MS ? "median met, worst MISSED" : "met";
  row(format("Key to screen: krawls, a letter at the name prompt (%d keys)", ECHO_KEYS), game.describe(),
      format("within %.1f ms of cat", ECHO_AIM_MS),
      format("%s (median %+.3f ms, worst %+.3f ms)", verdict, medianGap, worstGap));
  row(format("Key to screen: cat in raw mode, same terminal size (%d keys)", ECHO_KEYS),
      cat.describe(), "-", "reference");
  row(format("Key to screen: the terminal's own echo (cooked mode, %d keys)", ECHO_KEYS),
      discipline.describe(), "-", "floor");
}

// --- the two measurements that share a session: waits, then typing --------

void idleAndEcho(bool withEcho) {
  progress("waiting at the title, a one-key question and a name prompt");
  PtyProgram p(game());
  expect(p, p.waitUntil([&] { return titleDrawn(p); }, WAIT), "the title");
  measureIdle(p, "at the title");
  p.send(" ");
  expect(p, p.waitForRow(7, support::INSTRUCTIONS_QUESTION, WAIT), "the instructions question");
  measureIdle(p, "at a one-key question");
  toNamePrompt(p, 1);
  measureIdle(p, "in line input (a name)");
  if (!withEcho) return;

  progress("key to screen: krawls, cat, the line discipline");
  PtyProgram cat({"cat"}, PtyOptions{40, 25, true, {}});
  PtyProgram cooked({"cat"});
  cat.settle(milliseconds{100});
  cooked.settle(milliseconds{100});
  std::vector<EchoTarget> targets = {{p, "x", 'X', {}}, {cat, "x", 'x', {}}, {cooked, "x", 'x', {}}};
  timeEchoes(targets);
  echoRows(targets[0].times, targets[1].times, targets[2].times);
}

// --- keys with the keyboard protocol -------------------------------------------

constexpr int ESC_KEYS = 50;

// A terminal that answers the keyboard protocol's query gets the flags
// pushed and sends every key as a report, the Esc key as CSI 27 u, which
// needs no wait to tell it from the start of a sequence.
void protocolKeys() {
  progress("key to screen with the keyboard protocol, and the Esc key with and without it");
  PtyProgram plain(game());
  PtyOptions speaking;
  speaking.keyboardProtocol = true;
  PtyProgram exact(game(), speaking);
  for (PtyProgram* p : {&plain, &exact}) {
    passTitle(*p);
    toNamePrompt(*p, 1);
  }
  std::vector<EchoTarget> targets = {{exact, "\x1b[120u", 'X', {}}, {plain, "x", 'X', {}}};
  timeEchoes(targets);
  row(format("Key to screen with the keyboard protocol on: krawls, a letter at the name prompt (%d keys)", ECHO_KEYS),
      targets[0].times.describe(), "-",
      format("without it, same run: median %.3f ms, worst %.3f ms", targets[1].times.median(), targets[1].times.worst()));

  struct EscTarget {
    PtyProgram& program;
    const char* typed;  // "AB", as the terminal sends it
    const char* esc;
    EchoTimes times;
  } escTargets[] = {{plain, "ab", "\x1b", {}}, {exact, "\x1b[97u\x1b[98u", "\x1b[27u", {}}};
  for (int i = 0; i < ESC_KEYS; ++i)
    for (EscTarget& t : escTargets) {
      PtyProgram& p = t.program;
      p.send(t.typed);
      expect(p, p.waitForRow(6, "AB", WAIT), "the typed name");
      p.settle(milliseconds{5});
      const auto ms =
          p.timeUntil(t.esc, [&] { return p.rowText(6).empty() && p.cursor().column == 1; }, milliseconds{3000});
      if (!ms) fail(p, "the line emptied by Esc");
      t.times.ms.push_back(*ms);
      p.settle(milliseconds{5});
    }
  const EchoTimes& without = escTargets[0].times;
  const EchoTimes& with = escTargets[1].times;
  row(format("Esc to screen (the line emptied) without the keyboard protocol (%d keys)", ESC_KEYS), without.describe(),
      "-", "the lone Esc's wait");
  row(format("Esc to screen (the line emptied) with the keyboard protocol (%d keys)", ESC_KEYS), with.describe(),
      "the lone Esc's wait gone", with.median() + 20.0 < without.median() ? "met" : "MISSED");
}

// --- startup ----------------------------------------------------------------

void startup() {
  progress("startup to the title, 20 launches");
  std::vector<double> ms;
  for (int i = 0; i < LAUNCHES; ++i) {
    PtyProgram p(game());
    expect(p, p.waitUntil([&] { return titleDrawn(p); }, WAIT), "the title");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - p.startedAt()).count());
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  row(format("Startup: launch to the title fully drawn (%d launches)", LAUNCHES),
      format("median %.1f ms (fastest %.1f, slowest %.1f)", median(ms), sorted.front(), sorted.back()), "-", "-");
}

// --- a whole game played by a script ---------------------------------------

constexpr int FIELD_TOP = 3, FIELD_BOTTOM = 12, FIELD_LEFT = 5, FIELD_RIGHT = 19;
constexpr std::array<const char*, 8> WORDS = {"n", "ne", "e", "se", "s", "sw", "w", "nw"};
constexpr std::array<int, 8> ROW_STEP = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr std::array<int, 8> COLUMN_STEP = {0, 1, 1, 1, 0, -1, -1, -1};

struct Board {
  std::array<std::array<bool, FIELD_RIGHT + 2>, FIELD_BOTTOM + 2> ore{};
  std::array<std::array<int, 2>, 4> krawls{};

  static Board read(const PtyProgram& p) {
    Board b;
    for (int r = FIELD_TOP; r <= FIELD_BOTTOM; ++r)
      for (int c = FIELD_LEFT; c <= FIELD_RIGHT; ++c) {
        const char32_t g = p.glyphAt(r, c);
        b.ore[r][c] = g == U'\u25a0';
        if (g >= U'A' && g <= U'D') b.krawls[g - U'A'] = {r, c};
      }
    return b;
  }
  bool oreAt(int r, int c) const { return r >= 0 && r <= FIELD_BOTTOM + 1 && c >= 0 && c <= FIELD_RIGHT + 1 && ore[r][c]; }
  int run(int k, int d) const {
    int n = 0;
    for (int r = krawls[k][0] + ROW_STEP[d], c = krawls[k][1] + COLUMN_STEP[d]; oreAt(r, c);
         r += ROW_STEP[d], c += COLUMN_STEP[d])
      ++n;
    return n;
  }
  void apply(int k, int d) {
    for (int n = run(k, d); n > 0; --n) {
      krawls[k][0] += ROW_STEP[d];
      krawls[k][1] += COLUMN_STEP[d];
      ore[krawls[k][0]][krawls[k][1]] = false;
    }
  }
  // Ore squares next to any krawl, counted once per krawl.
  int oreBesideKrawls() const {
    int n = 0;
    for (const auto& [r, c] : krawls)
      for (int d = 0; d < 8; ++d) n += oreAt(r + ROW_STEP[d], c + COLUMN_STEP[d]);
    return n;
  }
};

struct Move {
  int krawl = -1, direction = -1, squares = 0;
};

// The first move of a short game: every square costs a note's wait, so the
// script looks for few squares to the end with a narrow beam search over
// whole games, ranked by squares taken and ore still beside the krawls.
Move chooseMove(const Board& start) {
  struct Line {
    Board board;
    int squares = 0;
    Move first;
  };
  constexpr std::size_t BEAM = 24;
  std::vector<Line> lines{{start, 0, {}}};
  std::optional<Line> best;
  while (!lines.empty()) {
    std::vector<Line> grown;
    for (const Line& line : lines) {
      bool moved = false;
      for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 8; ++d) {
          const int squares = line.board.run(k, d);
          if (squares == 0) continue;
          moved = true;
          Line next = line;
          next.board.apply(k, d);
          next.squares += squares;
          if (next.first.krawl < 0) next.first = {k, d, squares};
          grown.push_back(next);
        }
      if (!moved && line.first.krawl >= 0 && (!best || line.squares < best->squares)) best = line;
    }
    auto rank = [](const Line& l) { return 2 * l.squares + l.board.oreBesideKrawls(); };
    std::stable_sort(grown.begin(), grown.end(), [&](const Line& a, const Line& b) { return rank(a) < rank(b); });
    if (grown.size() > BEAM) grown.resize(BEAM);
    lines = std::move(grown);
  }
  return best ? best->first : Move{};
}

// The longest run on the board, for closing the terminal in the middle of one.
Move longestMove(const Board& board) {
  Move best;
  for (int k = 0; k < 4; ++k)
    for (int d = 0; d < 8; ++d)
      if (board.run(k, d) > best.squares) best = {k, d, board.run(k, d)};
  return best;
}

const std::array<std::string, 2> NAMES = {"ANN", "BOB"};

bool symbolPrompt(const PtyProgram& p, const std::string& name) {
  return question(p) == support::Question::SYMBOL && p.rowText(20).starts_with(name + std::string(support::SYMBOL_ASKED)) &&
         p.cursor().column == 17;
}

bool replayQuestion(const PtyProgram& p) { return question(p) == support::Question::PLAY_AGAIN; }

void enterNames(PtyProgram& p) {
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    std::string keys = NAMES[i];
    for (char& c : keys) c = static_cast<char>(c - 'A' + 'a');
    p.send(keys + "\r");
    if (i + 1 < NAMES.size())
      expect(p, p.waitUntil([&] { return p.rowText(static_cast<int>(4 * i + 7)) == "WELCOME " + NAMES[i] + "!"; }, WAIT),
             "the welcome");
  }
  expect(p, p.waitUntil([&] { return symbolPrompt(p, NAMES[0]); }, WAIT), "the first symbol prompt");
}

std::string keysFor(const Move& m) {
  return std::string(1, static_cast<char>('a' + m.krawl)) + "\r" + WORDS[static_cast<std::size_t>(m.direction)] + "\r";
}

std::string kB(long kb) {
  std::string digits = std::to_string(kb);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits + " kB";
}

void memory() {
  progress("a whole scripted game (two players, one square per note)");
  PtyProgram p(game(), PtyOptions{});
  passTitle(p);
  toNamePrompt(p, static_cast<int>(NAMES.size()));
  enterNames(p);
  const auto start = Clock::now();
  int moves = 0, squares = 0;
  for (std::size_t player = 0;; player = (player + 1) % NAMES.size()) {
    const Move m = chooseMove(Board::read(p));
    if (m.krawl < 0) fail(p, "a move that collects on a game that goes on");
    p.send(keysFor(m));
    ++moves;
    squares += m.squares;
    const std::string& next = NAMES[(player + 1) % NAMES.size()];
    expect(p, p.waitUntil([&] { return symbolPrompt(p, next) || replayQuestion(p); },
                          WAIT + milliseconds{400 * m.squares}),
           "the next move's prompt");
    if (replayQuestion(p)) break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long highWater = p.peakResidentKb();
  p.send("n");
  const auto ending = p.waitForEnd(WAIT);
  if (!ending) fail(p, "the end after the replay question");
  const bool clean = WIFEXITED(ending->status) && WEXITSTATUS(ending->status) == 0;
  // ru_maxrss also holds what the forked child had before exec: the floor
  // is that of a program that ends at once, started the same way.
  PtyProgram nothing({"true"});
  const auto floor = nothing.waitForEnd(WAIT);
  row("Peak memory (RSS) over a whole scripted game",
      format("%s (ru_maxrss from wait4; VmHWM at the replay question %s; a program ending at once, started the same way: %s)",
             kB(ending->usage.ru_maxrss).c_str(), kB(highWater).c_str(),
             floor ? kB(floor->usage.ru_maxrss).c_str() : "?"),
      "-", format("2 players, %d moves, %d squares, %.0f s%s", moves, squares, seconds, clean ? "" : ", BAD EXIT"));
}

// --- a paste far larger than any line ------------------------------------------

// Letters in no repeating order, as a paste of text would bring them.
std::string pasteText(std::size_t length) {
  std::string text(length, 'a');
  unsigned state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

void paste() {
  for (const std::size_t megabytes : {1, 8}) {
    progress(format("a %zu MB paste at the name prompt", megabytes));
    PtyProgram p(game(), PtyOptions{});
    passTitle(p);
    toNamePrompt(p, 1);
    p.settle(milliseconds{100});
    const long before = p.peakResidentKb();
    const std::string text = pasteText(megabytes << 20);
    const auto start = Clock::now();
    p.paste(text + "\r");
    // One player: the name taken, the board follows.
    expect(p, p.waitUntil([&] { return p.rowText(20).find("TYPE A KRAWL'S SYMBOL") != std::string::npos; },
                          WAIT + std::chrono::minutes{2}),
           "the symbol prompt after the paste");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long after = p.peakResidentKb();
    row(format("A %zu MB paste into the name: keys a second, up to the board after Enter", megabytes),
        format("%.0f keys/s (%.2f s)", static_cast<double>(text.size() + 1) / seconds, seconds), "-", "-");
    row(format("A %zu MB paste into the name: peak memory (VmHWM) before and after", megabytes),
        format("%s, %s (+%s)", kB(before).c_str(), kB(after).c_str(), kB(after - before).c_str()), "no growth with the paste",
        after - before < 1024 ? "met" : "MISSED");
  }
}

// --- the terminal closed under the game -------------------------------------

std::string describe(int status) {
  if (WIFSIGNALED(status)) return format("ended by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
  if (WIFEXITED(status)) return format("exit status %d", WEXITSTATUS(status));
  return "?";
}

void hangUpRow(const std::string& where, void (*reach)(PtyProgram&), std::vector<std::string> argv = game()) {
  std::vector<double> ms;
  std::string how;
  for (int i = 0; i < HANGUPS; ++i) {
    PtyProgram p(argv);
    reach(p);
    const auto closed = Clock::now();
    p.hangUp();
    const auto ending = p.waitForEnd(milliseconds{10000});
    if (!ending) {
      row("Exit when the terminal is closed " + where, "still running 10 s after the hang-up", "ends", "MISSED");
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(ending->at - closed).count());
    how = describe(ending->status);
  }
  row("Exit when the terminal is closed " + where,
      format("median %.2f ms, worst %.2f ms of %d (%s)", median(ms), worst(ms), HANGUPS, how.c_str()), "-", "-");
}

void hangUp() {
  progress("the terminal closed at the title, in line input and during a run");
  // For comparison: a program asleep in read(2) on its terminal.
  hangUpRow("under cat (reference)", [](PtyProgram& p) { p.settle(milliseconds{50}); }, {"cat"});
  hangUpRow("at the title", [](PtyProgram& p) {
    expect(p, p.waitUntil([&] { return titleDrawn(p); }, WAIT), "the title");
    p.settle(milliseconds{50});
  });
  hangUpRow("in line input", [](PtyProgram& p) {
    passTitle(p);
    toNamePrompt(p, 1);
    p.settle(milliseconds{50});
  });
  hangUpRow("during a krawl's run", [](PtyProgram& p) {
    passTitle(p);
    toNamePrompt(p, 1);
    p.send("ann\r");
    expect(p, p.waitUntil([&] { return symbolPrompt(p, "ANN"); }, WAIT), "the symbol prompt");
    const Board board = Board::read(p);
    const Move m = longestMove(board);
    p.send(keysFor(m));
    const auto [r, c] = board.krawls[static_cast<std::size_t>(m.krawl)];
    // The letter has left its square: the run is under way, the note sounding.
    expect(p, p.waitUntil([&] { return p.glyphAt(r, c) == U' '; }, WAIT), "the run under way");
  });
}

// --- a start as light as the curses games' -----------------------------------

constexpr int SIDE_LAUNCHES = 20;
constexpr int FOOTPRINTS = 5;  // of the launches, those whose memory is read
constexpr int VERSION_RUNS = 50;
constexpr int FIRST_NOTES = 10;
constexpr double TITLE_AIM_MS = 2.0;  // after a curses game's first content
constexpr long RESIDENT_AIM_KB = 4500;

// What SDL2 brings with it, none of which the game needs before a note.
constexpr const char* DESKTOP_LIBRARIES[] = {"libSDL2", "libX11", "libwayland", "libpulse"};

// The shared libraries in a process's memory map, by file name.
std::vector<std::string> mappedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

int desktopLibraries(const std::vector<std::string>& names) {
  int n = 0;
  for (const std::string& name : names)
    for (const char* desktop : DESKTOP_LIBRARIES) n += name.rfind(desktop, 0) == 0;
  return n;
}

long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(status, l);)
    if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

bool anyContent(const PtyProgram& p) {
  for (int r = 1; r <= 25; ++r)
    if (!p.rowText(r).empty()) return true;
  return false;
}

struct SideBySide {
  std::string name;
  std::vector<std::string> argv;
  std::vector<double> firstMs;
  std::vector<double> residentKb;
  int libraries = 0;
  int desktop = 0;
};

bool installed(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The game and three programs that draw at once in an 80 x 25 terminal,
// launched in turns so that a busy moment falls on all of them alike: the
// time from the start to the first non-blank cell on the screen, then,
// once the screen is quiet (the game's title drawn), the libraries mapped
// and the resident memory.
void light() {
  progress("the start beside cat and two curses games, 20 launches each");
  char catFile[] = "/tmp/krawls-bench-cat-XXXXXX";
  const int fd = ::mkstemp(catFile);
  if (fd < 0) throw std::runtime_error("cannot make a scratch file");
  [[maybe_unused]] const auto written = ::write(fd, "x\n", 2);
  ::close(fd);

  std::vector<SideBySide> programs = {{"krawls", {binary}, {}, {}, 0, 0},
                                      {"cat", {"cat", catFile, "-"}, {}, {}, 0, 0}};
  std::string missing;
  for (const char* game : {"worm", "robots"}) {
    const std::string path = std::string("/usr/games/") + game;
    if (installed(path)) programs.push_back({game, {path}, {}, {}, 0, 0});
    else missing += std::string(missing.empty() ? "" : ", ") + game;
  }
  for (int i = 0; i < SIDE_LAUNCHES; ++i)
    for (SideBySide& program : programs) {
      PtyProgram p(program.argv, PtyOptions{80, 25, false, {}});
      expect(p, p.waitUntil([&] { return anyContent(p); }, WAIT), program.name + "'s first content");
      program.firstMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - p.startedAt()).count());
      if (i >= FOOTPRINTS) continue;
      p.settle(milliseconds{300});
      const std::vector<std::string> names = mappedLibraries(p.pid());
      program.libraries = static_cast<int>(names.size());
      program.desktop = desktopLibraries(names);
      program.residentKb.push_back(static_cast<double>(residentKb(p.pid())));
    }
  ::unlink(catFile);

  const SideBySide& game = programs.front();
  std::string starts, libraries, memory;
  double curses = 0;
  for (const SideBySide& program : programs) {
    const std::string sep = starts.empty() ? "" : "; ";
    starts += format("%s%s %.2f ms", sep.c_str(), program.name.c_str(), median(program.firstMs));
    libraries += format("%s%s %d", sep.c_str(), program.name.c_str(), program.libraries);
    memory += format("%s%s %s", sep.c_str(), program.name.c_str(), kB(static_cast<long>(median(program.residentKb))).c_str());
    if (program.name == "worm" || program.name == "robots") curses = std::max(curses, median(program.firstMs));
  }
  const std::string note = missing.empty() ? "" : " (not installed: " + missing + "; scripts/bootstrap.sh bench)";
  const double lead = median(game.firstMs) - curses;
  row(format("Start to first content, 80 x 25 (medians of %d launches each)", SIDE_LAUNCHES), starts + note,
      format("krawls within %.0f ms of the slower curses game", TITLE_AIM_MS),
      curses == 0 ? "-" : format("%s (%+.2f ms)", lead <= TITLE_AIM_MS ? "met" : "MISSED", lead));
  row("Shared libraries mapped at the title (the first screen)",
      libraries + format("; krawls maps %d of SDL2, X11, Wayland, PulseAudio", game.desktop),
      "none of SDL2, X11, Wayland, PulseAudio", game.desktop == 0 ? "met" : "MISSED");
  const long gameKb = static_cast<long>(median(game.residentKb));
  row("Resident memory at the title (VmRSS, median of 5)", memory, "krawls at most 4,500 kB",
      gameKb <= RESIDENT_AIM_KB ? "met" : "MISSED");
}

// Wall time of a whole process that prints and ends, output to /dev/null.
double runMs(const std::vector<std::string>& argv) {
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers;
  for (auto& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void version() {
  progress("krawls --version against /bin/true, 50 runs each");
  std::vector<double> game, floor;
  for (int i = 0; i < VERSION_RUNS; ++i) {
    game.push_back(runMs({binary, "--version"}));
    floor.push_back(runMs({"/bin/true"}));
  }
  row(format("krawls --version, a whole process (%d runs)", VERSION_RUNS),
      format("median %.2f ms, slowest %.2f ms; /bin/true median %.2f ms", median(game), worst(game), median(floor)), "-",
      "-");
}

// From the Enter that ends a move to its first square on the screen: with
// the sound, whose first note opens SDL2 and the device (SDL's disk driver),
// and with --mute. New processes each time, so every first note loads the
// library afresh.
void firstNote() {
  progress("Enter to the first square of a run, with the sound's first note and --mute, 10 launches each");
  struct Way {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::vector<double> ms;
    int libraries = 0;
    int desktop = 0;
  };
  std::vector<Way> ways = {
      {"with the sound (SDL2 loaded, disk driver)", {binary}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"}, {}, 0, 0},
      {"--mute", {binary, "--mute"}, {}, {}, 0, 0}};
  for (int i = 0; i < FIRST_NOTES; ++i)
    for (Way& way : ways) {
      PtyProgram p(way.argv, PtyOptions{40, 25, false, way.environment});
      passTitle(p);
      toNamePrompt(p, 1);
      p.send("ann\r");
      expect(p, p.waitUntil([&] { return symbolPrompt(p, "ANN"); }, WAIT), "the symbol prompt");
      const Board board = Board::read(p);
      const Move m = longestMove(board);
      const auto [r, c] = board.krawls[static_cast<std::size_t>(m.krawl)];
      const std::string keys = keysFor(m);
      p.send(keys.substr(0, keys.size() - 1));
      p.settle(milliseconds{100});
      const auto sent = Clock::now();
      p.send("\r");
      expect(p, p.waitUntil([&] { return p.glyphAt(r, c) == U' '; }, WAIT), "the run's first square");
      way.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      const std::vector<std::string> names = mappedLibraries(p.pid());
      way.libraries = static_cast<int>(names.size());
      way.desktop = desktopLibraries(names);
    }
  const double extra = median(ways[0].ms) - median(ways[1].ms);
  row(format("Enter to the first square of a run (medians of %d launches)", FIRST_NOTES),
      format("%s %.2f ms (then %d libraries mapped); %s %.2f ms (%d mapped)", ways[0].name, median(ways[0].ms),
             ways[0].libraries, ways[1].name, median(ways[1].ms), ways[1].libraries),
      "-", format("the first note's load and device %+.2f ms", extra));
}

// The pace of a run as the screen shows it: the time each square of the
// longest run appears, and the gaps from the third square on, which the
// wait rule puts 179 ticks (307.24 ms) apart (the first two squares come
// together, the third 157 ticks after them). For the binary given as it
// starts by default (with the sound where it can be had) and with --mute:
// a game built without SDL2 in reach keeps the pace on the silent timer.
void pace() {
  progress("the pace of a run on the screen, by default and with --mute, 3 launches each");
  constexpr double RULE_MS = 179 * 2048.0 * 1000.0 / 1193180.0;
  for (const bool mute : {false, true}) {
    std::vector<double> gaps;
    int squares = 0;
    for (int i = 0; i < 3; ++i) {
      std::vector<std::string> argv = {binary};
      if (mute) argv.push_back("--mute");
      PtyProgram p(argv);
      passTitle(p);
      toNamePrompt(p, 1);
      p.send("ann\r");
      expect(p, p.waitUntil([&] { return symbolPrompt(p, "ANN"); }, WAIT), "the symbol prompt");
      const Board board = Board::read(p);
      const Move m = longestMove(board);
      const auto d = static_cast<std::size_t>(m.direction);
      const auto [row, column] = board.krawls[static_cast<std::size_t>(m.krawl)];
      p.send(keysFor(m));
      std::vector<Clock::time_point> shown;
      for (int k = 1; k <= m.squares; ++k) {
        // Reached once its ore is gone: the first two squares come in one
        // frame, so the krawl may be past the first already.
        const int r = row + k * ROW_STEP[d], c = column + k * COLUMN_STEP[d];
        expect(p, p.waitUntil([&] { return p.glyphAt(r, c) != U'\u25a0'; }, WAIT), "square " + std::to_string(k));
        shown.push_back(Clock::now());
      }
      for (std::size_t k = 3; k < shown.size(); ++k)
        gaps.push_back(std::chrono::duration<double, std::milli>(shown[k] - shown[k - 1]).count());
      squares = std::max(squares, m.squares);
    }
    double mean = 0, farthest = 0;
    for (double g : gaps) {
      mean += g / static_cast<double>(gaps.size());
      farthest = std::max(farthest, std::abs(g - RULE_MS));
    }
    const std::string name = binary.substr(binary.rfind('/') + 1) + (mute ? " --mute" : "");
    row(format("Pace of a run on the screen: %s (3 runs, up to %d squares)", name.c_str(), squares),
        gaps.empty() ? std::string("no gaps measured")
                     : format("gap from the third square on: mean %.2f ms, at most %.2f ms from the rule's (%zu gaps)",
                              mean, farthest, gaps.size()),
        format("%.2f ms", RULE_MS), "-");
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_bench path/to/krawls [idle|echo|keys|startup|memory|hangup|light|version|firstnote|paste ...]\n");
    return 2;
  }
  bench::binary = argv[1];
  std::vector<std::string> parts(argv + 2, argv + argc);
  if (parts.empty()) parts = {"idle", "echo", "keys", "startup", "memory", "hangup", "light", "version", "firstnote", "paste"};
  auto wanted = [&](const char* name) { return std::find(parts.begin(), parts.end(), name) != parts.end(); };
  ::signal(SIGPIPE, SIG_IGN);
  try {
    if (wanted("idle") || wanted("echo")) bench::idleAndEcho(wanted("echo"));
    if (wanted("keys")) bench::protocolKeys();
    if (wanted("startup")) bench::startup();
    if (wanted("memory")) bench::memory();
    if (wanted("hangup")) bench::hangUp();
    if (wanted("light")) bench::light();
    if (wanted("version")) bench::version();
    if (wanted("firstnote")) bench::firstNote();
    if (wanted("pace")) bench::pace();
    if (wanted("paste")) bench::paste();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "terminal_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
