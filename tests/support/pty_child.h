// A child process on a pseudo-terminal of its own, driven from the other
// side as a player's terminal would: bytes written as keys, the child's
// output read as it comes, the window resized, the terminal closed under
// it, and the child reaped. What runs in the child is the caller's: a
// program exec'd (execProgram), or a test's own code.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using std::chrono::milliseconds;

struct PtyChildOptions {
  int columns = 40;
  int rows = 25;
  // The terminal handed over in raw mode (no echo, no line editing), as a
  // program that echoes by itself expects; otherwise the kernel's defaults.
  bool raw = false;
};

// A program's arguments and environment, made ready before the fork (the
// child of a threaded process must not allocate).
class ExecArgs {
 public:
  ExecArgs(std::vector<std::string> argv, std::vector<std::string> environment);
  char* const* argv() const { return argvPointers_.data(); }
  char* const* environment() const { return environmentPointers_.data(); }

 private:
  std::vector<std::string> argv_;
  std::vector<std::string> environment_;
  std::vector<char*> argvPointers_;
  std::vector<char*> environmentPointers_;
};

// Our environment less what would change how the game draws or sounds (the
// terminal's size, colours, locale, multiplexer, faked clock, preloads,
// sound and the game's own settings), with a common terminal type and a
// UTF-8 locale; `extra` NAME=VALUE entries win over all.
std::vector<std::string> testEnvironment(const std::vector<std::string>& extra = {});

// In the child: every signal unblocked and at its default action but those
// in `ignored`, then the program (found on PATH when not a path).
[[noreturn]] void execProgram(const ExecArgs& program, const std::vector<int>& ignored = {});

class PtyChild {
 public:
  // Forks; in the child the terminal becomes the controlling terminal and
  // standard input, output and error, core files are off, and `inChild`
  // runs. It must not return: it execs or ends with _exit.
  explicit PtyChild(const std::function<void()>& inChild, PtyChildOptions options = {});
  // A child still running is killed (its process group too) and reaped.
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  // Our side of the terminal; -1 once hung up.
  int master() const { return master_; }
  // The terminal's modes as the child got them, and as they are now.
  const termios& originalModes() const { return original_; }
  termios modes() const;

  // Writes all of `bytes`, waiting for room; drops them once the child's
  // side is gone.
  void send(std::string_view bytes);
  // Waits up to `timeout` for output, then hands every piece there is to
  // `take`; false when none came. The end of the output (every holder of
  // the child's side gone) sets outputEnded().
  bool read(milliseconds timeout, const std::function<void(std::string_view)>& take);
  bool outputEnded() const { return eof_; }
  // A new size, as a terminal window resized by its user (SIGWINCH).
  void resize(int columns, int rows);
  // Closes our side: the child's terminal hangs up.
  void hangUp();

  // The wait status once the child has ended (reaped without blocking
  // unless `block`), with its resource use and when it was reaped.
  std::optional<int> reap(bool block = false);
  std::optional<int> status() const { return status_; }
  const rusage& usage() const { return usage_; }
  std::chrono::steady_clock::time_point reapedAt() const { return reapedAt_; }
  bool running() const { return !status_.has_value(); }
  // "exit status 0", "killed by signal 15"... for messages.
  std::string describeStatus() const;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool eof_ = false;
  termios original_{};
  std::optional<int> status_;
  rusage usage_{};
  std::chrono::steady_clock::time_point reapedAt_{};
};

}  // namespace support
