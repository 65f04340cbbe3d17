// A program in a pseudo-terminal of its own (the tests' pty child and
// terminal emulator), driven as a player's terminal would, with what the
// benchmarks measure besides: the time from one byte to its echo, the
// process's processor use and memory through /proc, and its resource use
// when reaped.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/emulated_screen.h"
#include "support/pty_child.h"

namespace bench {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct PtyOptions {
  int columns = 40;
  int rows = 25;
  // The terminal handed over in raw mode (no echo, no line editing), as a
  // program that echoes by itself expects; otherwise the kernel's defaults.
  bool raw = false;
  // Extra NAME=VALUE entries for the program's environment, after the
  // defaults (which leave out every SDL_ variable).
  std::vector<std::string> environment;
  // The terminal answers the progressive keyboard protocol's query (CSI ? u),
  // as one that speaks it does; the keys the benchmark sends are its own.
  bool keyboardProtocol = false;
};

// How the program ended: the wait status, its resource usage (ru_maxrss is
// its peak resident set) and when wait4 reaped it.
struct Ending {
  int status = 0;
  rusage usage{};
  Clock::time_point at{};
};

// The process's use of the processor so far: utime + stime from
// /proc/<pid>/stat in clock ticks, the same in nanoseconds from the threads'
// schedstat, and the threads' context switches.
struct CpuUse {
  long long ticks = 0;
  long long nanoseconds = 0;
  long long switches = 0;
  int threads = 0;
};

struct Cursor {
  int row = 1;
  int column = 1;
};

class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& argv, PtyOptions options = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return child_->pid(); }
  Clock::time_point startedAt() const { return started_; }

  void send(std::string_view bytes);
  // Types `bytes` as fast as the terminal takes them, reading the screen
  // meanwhile (a program stuck writing its frames reads no keys).
  void paste(std::string_view bytes);
  // Reads whatever comes within `timeout` (at least one chunk if any);
  // false when nothing came.
  bool read(milliseconds timeout);
  // Reads until `done` holds; false on timeout or when the program's side
  // has closed first.
  bool waitUntil(const std::function<bool()>& done, milliseconds timeout);
  bool waitForRow(int row, std::string_view text, milliseconds timeout);
  // Reads until nothing has come for `quiet` (or `limit` has passed).
  void settle(milliseconds quiet, milliseconds limit = milliseconds{3000});
  // Writes `key` and reads until `echo` is among the bytes read back; the
  // time between the write and the read that brought it, in milliseconds.
  std::optional<double> timeEcho(std::string_view key, char echo, milliseconds timeout);
  // Writes `keys` and reads until `shown` holds of the screen; the time
  // between the write and the read that made it so, in milliseconds.
  std::optional<double> timeUntil(std::string_view keys, const std::function<bool()>& shown, milliseconds timeout);

  // The screen as the emulator holds it: a row's text without the blanks at
  // its end (a glyph outside ASCII reads as '?'), one cell's glyph (a blank
  // reads as a space), the cursor.
  std::string rowText(int row) const;
  char32_t glyphAt(int row, int column) const;
  Cursor cursor() const;
  std::string dump() const;

  CpuUse cpuUse() const;
  // VmHWM of /proc/<pid>/status in kB: the peak resident set since exec.
  long peakResidentKb() const;

  // Closes our side of the terminal: the program's terminal hangs up.
  void hangUp();
  // Waits up to `timeout` for the program to end and reaps it.
  std::optional<Ending> waitForEnd(milliseconds timeout);
  bool running() const { return !ended_; }

 private:
  // A piece of the program's output, to the emulator (and answered).
  void take(std::string_view piece);
  std::optional<double> timeUntilRead(std::string_view keys, const std::function<bool(std::string_view)>& done,
                                      milliseconds timeout);

  bool keyboardProtocol_ = false;
  std::string unanswered_;  // the end of the last piece, where a query may start
  support::EmulatedScreen screen_;
  std::optional<support::PtyChild> child_;
  int pidFd_ = -1;
  bool ended_ = false;
  Clock::time_point started_{};
};

// Percentiles of a sample, for the reports.
double median(std::vector<double> values);
double worst(const std::vector<double>& values);
// The value that `fraction` of the sample lies at or below (nearest rank).
double percentile(std::vector<double> values, double fraction);

}  // namespace bench
