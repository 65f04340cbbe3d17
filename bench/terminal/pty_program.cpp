/*
 * Runs a program on its own pseudo-terminal and measures it from the terminal's side. Output moves
 * only while a caller is reading: each piece goes through `take`, which answers the keyboard query
 * if asked to and then feeds the emulator that the row, glyph and cursor calls look at. The
 * waiting and timing calls are loops over such reads with a deadline. Processor and memory figures
 * come from /proc and so must be taken before `waitForEnd` has reaped the process.
 */
#include "terminal/pty_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

// Adds up what `take` gets from one /proc file of each thread alive now. A thread may end between
// the listing and the open; its file then fails to open and is skipped. A process that is gone
// gives 0.
long long sumOverThreads(pid_t pid, const char* file, const std::function<long long(std::istream&)>& take) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/" + file);
    if (in) total += take(in);
  }
  ::closedir(dir);
  return total;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, PtyOptions options)
    : keyboardProtocol_(options.keyboardProtocol), screen_(options.columns, options.rows) {
  const support::ExecArgs program(argv, support::testEnvironment(options.environment));
  // Taken before the child is made, so times from `startedAt` include setting up the terminal and
  // the process.
  started_ = Clock::now();
  child_.emplace([&] { support::execProgram(program); },
                 support::PtyChildOptions{options.columns, options.rows, options.raw});
  // A pidfd polls readable once the process ends, which lets `waitForEnd` sleep until then. If the
  // call fails, this stays -1 and `waitForEnd` falls back to reads of 1 ms.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, child_->pid(), 0));
  // The terminal's answers to the program's queries (the cursor position
  // report the game asks for at start) go back to it, as a real terminal's do.
  screen_.onAnswer = [this](std::string_view answer) { child_->send(answer); };
}

PtyProgram::~PtyProgram() {
  // Only an unreaped child is killed: after reaping, its pid may belong to another process.
  if (!ended_) {
    ::kill(pid(), SIGKILL);
    waitForEnd(milliseconds{5000});
  }
  child_.reset();
  if (pidFd_ >= 0) ::close(pidFd_);
}

void PtyProgram::send(std::string_view bytes) { child_->send(bytes); }

void PtyProgram::paste(std::string_view bytes) {
  const int master = child_->master();
  while (!bytes.empty() && !child_->outputEnded()) {
    const ssize_t n = ::write(master, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    // After progress, this only drains what is there; when the terminal took nothing, it waits up
    // to 1 ms for the program to catch up.
    read(milliseconds{n > 0 ? 0 : 1});
  }
}

bool PtyProgram::read(milliseconds timeout) {
  return child_->read(timeout, [this](std::string_view piece) { take(piece); });
}

void PtyProgram::take(std::string_view piece) {
  if (keyboardProtocol_) {
    // Answered before the emulator answers the position request after it.
    static constexpr std::string_view QUERY = "\x1b[?u";
    const std::string seen = unanswered_ + std::string(piece);
    for (std::size_t at = seen.find(QUERY); at != std::string::npos; at = seen.find(QUERY, at + 1))
      child_->send("\x1b[?0u");
    // A query may be split over two pieces: ESC [ ? at the end of one and u at the start of the
    // next. Keeping the last 3 bytes joins them, and since 3 bytes cannot hold the whole 4-byte
    // query, none is answered twice.
    unanswered_ = seen.substr(seen.size() - std::min(seen.size(), QUERY.size() - 1));
  }
  screen_.feed(piece);
}

bool PtyProgram::waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (child_->outputEnded()) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Slices of at most 50 ms get `done` asked again even while the program sends nothing.
    read(std::min(left, milliseconds{50}));
  }
}

// `rowText` drops the blanks at a row's end, so a `text` ending in a space never matches.
bool PtyProgram::waitForRow(int row, std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return rowText(row) == text; }, timeout);
}

// The limit is checked between reads, so the call can overrun it by up to one `quiet`.
void PtyProgram::settle(milliseconds quiet, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && read(quiet)) {
  }
}

// Searches the raw bytes, escape sequences included, so `echo` should be a character the program
// sends for no other reason.
std::optional<double> PtyProgram::timeEcho(std::string_view key, char echo, milliseconds timeout) {
  return timeUntilRead(key, [&](std::string_view piece) { return piece.find(echo) != std::string_view::npos; },
                       timeout);
}

// `shown` must be false when the keys are sent; otherwise the first output of any kind ends the
// measurement.
std::optional<double> PtyProgram::timeUntil(std::string_view keys, const std::function<bool()>& shown,
                                            milliseconds timeout) {
  return timeUntilRead(keys, [&](std::string_view) { return shown(); }, timeout);
}

// `done` is asked after each piece the emulator has taken.
std::optional<double> PtyProgram::timeUntilRead(std::string_view keys,
                                                const std::function<bool(std::string_view)>& done,
                                                milliseconds timeout) {
  const auto sent = Clock::now();
  child_->send(keys);
  const auto deadline = sent + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<Clock::time_point> reached;
    // The cast above rounds down to whole milliseconds; the extra one covers the lost fraction.
    child_->read(left + milliseconds{1}, [&](std::string_view piece) {
      // Read before `take`, so the emulator's own work is not counted in the time.
      const auto arrived = Clock::now();
      take(piece);
      if (!reached && done(piece)) reached = arrived;
    });
    if (reached) return std::chrono::duration<double, std::milli>(*reached - sent).count();
    if (child_->outputEnded()) return std::nullopt;
  }
}

char32_t PtyProgram::glyphAt(int row, int column) const { return screen_.glyphAt(row, column); }

std::string PtyProgram::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= screen_.columns(); ++column) {
    const char32_t glyph = glyphAt(row, column);
    text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
  }
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Cursor PtyProgram::cursor() const {
  const support::CursorState at = screen_.cursor();
  return {at.row, at.column};
}

std::string PtyProgram::dump() const {
  std::string all;
  for (int row = 1; row <= screen_.rows(); ++row) all += "  |" + rowText(row) + "\n";
  return all;
}

CpuUse PtyProgram::cpuUse() const {
  CpuUse use;
  std::ifstream stat("/proc/" + std::to_string(pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command name, which is in brackets and may hold
  // spaces: state is field 3, utime 14 and stime 15.
  const auto close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    // The split starts at field 3, so field 14 is f[11] and field 15 is f[12].
    if (f.size() > 12) use.ticks = std::stoll(f[11]) + std::stoll(f[12]);
  }
  // The first number in schedstat is the time on the processor in nanoseconds. Threads that have
  // ended are missing from this sum, whereas the process-wide ticks above still include them.
  use.nanoseconds = sumOverThreads(pid(), "schedstat", [](std::istream& in) {
    long long ns = 0;
    in >> ns;
    return ns;
  });
  // The pattern matches both the voluntary and the nonvoluntary line, and the two are added.
  use.switches = sumOverThreads(pid(), "status", [](std::istream& in) {
    long long n = 0;
    for (std::string l; std::getline(in, l);)
      if (l.find("ctxt_switches:") != std::string::npos) n += std::stoll(l.substr(l.find(':') + 1));
    return n;
  });
  use.threads = static_cast<int>(sumOverThreads(pid(), "stat", [](std::istream&) { return 1LL; }));
  return use;
}

// Gives -1 when there is no VmHWM line, as for a process that has already ended.
long PtyProgram::peakResidentKb() const {
  std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
  for (std::string l; std::getline(status, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

void PtyProgram::hangUp() { child_->hangUp(); }

std::optional<Ending> PtyProgram::waitForEnd(milliseconds timeout) {
  if (ended_) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Keep reading so the program never blocks on a full terminal.
    if (pidFd_ >= 0) {
      const int master = child_->master();
      // Once the output has ended the terminal is left out of the poll, as its hang-up would wake
      // it at once each time round.
      const bool reading = master >= 0 && !child_->outputEnded();
      pollfd p[2] = {{pidFd_, POLLIN, 0}, {master, POLLIN, 0}};
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      ::poll(p, reading ? 2 : 1, static_cast<int>(std::max<long long>(left, 0)));
      if (reading && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read(milliseconds{0});
    } else {
      read(milliseconds{1});
    }
    // Tried before the deadline is checked, so even a zero timeout makes one attempt to reap.
    if (const auto status = child_->reap()) {
      ended_ = true;
      return Ending{*status, child_->usage(), child_->reapedAt()};
    }
    if (Clock::now() >= deadline) return std::nullopt;
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Of 10 values, 0.95 gives ceil(9.5) = 10, the largest; a fraction of 0 gives rank 0, which the
  // clamp raises to 1, the smallest.
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace bench
