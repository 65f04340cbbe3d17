#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

// A mask, so the other locks do not matter: flags 6 & 4 gives 4, flags 3 & 4 gives 0.
constexpr int CONSOLE_CAPS_LOCK = 0x04;

using Clock = std::chrono::steady_clock;

// Code page 437 glyphs; code 0 shows as an empty cell. Kept apart from the
// game's own table on purpose: these tests read the real binary from outside,
// so a wrong glyph in the game shows up here instead of reading back right.
constexpr std::array<char32_t, 256> CP437 = {
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►',    U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ',    U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',    U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',    U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',    U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',    U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',    U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç',    U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É',    U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á',    U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░',    U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└',    U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨',    U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α',    U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',    U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00a0',
};

// The child's environment: the tests' own, no sound device, the clock
// moved when the test asks, and the test's own entries.
std::vector<std::string> childEnvironment(const SessionOptions& options) {
  std::vector<std::string> extra = {"SDL_AUDIODRIVER=dummy"};
  if (options.fakeTime) {
#ifdef FAKETIME_LIBRARY
    extra.push_back(std::string("LD_PRELOAD=") + FAKETIME_LIBRARY);
#else
    throw std::runtime_error("libfaketime was not found when the tests were configured");
#endif
    extra.push_back("FAKETIME=" + *options.fakeTime);
    // Only the wall clock is moved; the steady clocks behind sleeps and
    // timers keep running as they do.
    extra.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    // A sanitizer build must tolerate the preloaded library.
    extra.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  if (options.consoleLocks) {
    extra.push_back(std::string("LD_PRELOAD=") + CONSOLE_LOCKS_SHIM);
    extra.push_back("KRAWLS_TEST_CONSOLE_LOCKS=" + *options.consoleLocks);
    extra.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  extra.insert(extra.end(), options.environment.begin(), options.environment.end());
  return support::testEnvironment(extra);
}

}  // namespace

// The range check of at() also catches negative codes: -1 becomes a huge index in the cast and
// throws std::out_of_range.
char32_t cp437Glyph(int code) { return CP437.at(static_cast<std::size_t>(code)); }

// The inverse of cp437Glyph by linear search, except that code 0 does not come back as 0. U'█' is
// found at 219.
int cp437Code(char32_t glyph) {
  // The space stands in the table at 0 and at 32. Answering 32 here and starting the search at 1
  // gives a blank one code. Code 255 is the no-break space, a different character, and still reads
  // as 255.
  if (glyph == U' ') return 32;
  for (int code = 1; code < 256; ++code)
    if (CP437[static_cast<std::size_t>(code)] == glyph) return code;
  return -1;
}

// No sound in a test: the game plays silently at the same pace.
std::vector<std::string> PtySession::krawls() { return {KRAWLS_BINARY, "--mute"}; }

namespace {

// Stop reports from the stand-in shell: the stopping signal as one int.
bool readInt(int fd, int& value, milliseconds timeout) {
  // False covers a timeout, a failed poll and a closed writing end, where read returns 0 bytes. A
  // timeout of zero only looks whether a report is already there.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// An int is far below PIPE_BUF, so the pipe takes it whole and readInt never meets half a report.
void writeInt(int fd, int value) { [[maybe_unused]] auto n = ::write(fd, &value, sizeof value); }

// The stand-in for a job-control shell, as the session's leader: starts the
// program as a job in front, takes the terminal back when the job stops and
// reports the stop, gives it back or not on fg or bg, and ends as the job
// ended. Runs in the forked child; async-signal-safe calls only.
[[noreturn]] void leadSession(const support::ExecArgs& program, const std::vector<int>& ignored, int reports,
                              int commands) {
  ::signal(SIGTTOU, SIG_IGN);  // tcsetpgrp from the background
  ::signal(SIGTTIN, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  // A gate for the job: it blocks on this pipe until the shell has put its process group in front.
  int inFront[2];
  if (::pipe(inFront) != 0) ::_exit(127);
  // Both sides of the fork call setpgid, because either may run first: the group must exist before
  // the shell hands it the terminal.
  const pid_t job = ::fork();
  if (job < 0) ::_exit(127);
  if (job == 0) {
    ::setpgid(0, 0);
    ::close(inFront[1]);
    // The job has closed its own copy of the writing end, so if the shell dies before opening the
    // gate, read returns 0 and the job exits instead of waiting for ever.
    char go;
    // Reading the terminal from behind would stop the job at once.
    if (::read(inFront[0], &go, 1) != 1) ::_exit(127);
    ::close(inFront[0]);
    ::close(reports);
    ::close(commands);
    support::execProgram(program, ignored);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  [[maybe_unused]] auto n = ::write(inFront[1], "g", 1);
  ::close(inFront[0]);
  ::close(inFront[1]);
  // The first report is the job's pid, not a stop signal. The constructor takes it off the pipe,
  // so waitForStop reads signals only.
  writeInt(reports, job);
  // A shell puts its own modes back whenever a job stops: one stopped by a
  // signal it cannot catch (SIGSTOP) left the terminal as it had it.
  termios shellModes{};
  const bool haveModes = ::tcgetattr(STDIN_FILENO, &shellModes) == 0;
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for an end. Without it the shell would
    // sleep through a stop and never take the terminal back.
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(127);
    }
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      if (haveModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
      // Reported last, so a test that has the signal from waitForStop can rely on the shell having
      // already dealt with the terminal.
      writeInt(reports, WSTOPSIG(status));
      char command = 0;
      // Blocks until the test sends a command. An end of file means the test has closed its side;
      // the stopped job is then killed with its whole group, since nobody could continue it.
      if (::read(commands, &command, 1) != 1) {
        ::kill(-job, SIGKILL);
        ::_exit(127);
      }
      // The terminal must change hands before SIGCONT, or the program would wake in the background
      // and could be stopped again at its first read. Any byte but 'f' leaves the terminal with
      // the shell.
      if (command == 'f') ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
      continue;
    }
    // The test waits for the shell, not for the job, so the job's ending has to be passed on as
    // the shell's own.
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    // Dies of the same signal, so the test's wait status says WIFSIGNALED just as without a shell.
    // The signal needs its default action and must be unblocked to kill. If it still does not, the
    // exit status is 128 plus its number, 143 for SIGTERM.
    const int ending = WTERMSIG(status);
    ::signal(ending, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, ending);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(ending);
    ::_exit(128 + ending);
  }
}

}  // namespace

PtySession::PtySession(std::vector<std::string> argv, SessionOptions options)
    : rows_(options.rows),
      columns_(options.columns),
      screen_(options.columns, options.rows),
      keyboardProtocol_(options.keyboardProtocol),
      consoleLocks_(options.consoleLocks) {
  // Arguments and environment are built before the fork, since building them allocates memory,
  // which the async-signal-safe child side must not do.
  const support::ExecArgs program(std::move(argv), childEnvironment(options));
  // O_CLOEXEC keeps the started program from inheriting pipe ends. An end held open there would
  // hide the end of file that tells the shell or the test that the other is gone.
  int reportPipe[2] = {-1, -1}, commandPipe[2] = {-1, -1};
  if (options.jobControl && (::pipe2(reportPipe, O_CLOEXEC) != 0 || ::pipe2(commandPipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");

  // The first function runs in the forked child and is not meant to return.
  child_.emplace(
      [&] {
        for (int fd : options.closedDescriptors) ::close(fd);
        // Without job control the program takes the child's place here. The lines below are for
        // the shell alone and count on execProgram not returning.
        if (!options.jobControl) support::execProgram(program, options.ignoredSignals);
        ::close(reportPipe[0]);
        ::close(commandPipe[1]);
        leadSession(program, options.ignoredSignals, reportPipe[1], commandPipe[0]);
      },
      support::PtyChildOptions{columns_, rows_});
  pid_ = child_->pid();
  target_ = pid_;
  // Each side keeps one end of each pipe: the test reads reports and writes commands.
  if (options.jobControl) {
    ::close(reportPipe[1]);
    ::close(commandPipe[0]);
    reports_ = reportPipe[0];
    commands_ = commandPipe[1];
    int job = -1;
    // The pid is written after the job was put in front, so from here on target_ is also the
    // number of a process group. The check for a positive number matters because kill gives 0 and
    // negative pids other meanings.
    if (!readInt(reports_, job, DEFAULT_WAIT) || job <= 0) throw std::runtime_error("the job did not start");
    target_ = job;
  }

  // Answers of the terminal (cursor position reports and the like) go back
  // to the program, as a real terminal's would.
  screen_.onAnswer = [this](std::string_view answer) { child_->send(answer); };
  // readOutput appends a whole piece before the screen sees it, so the offset counts to the end of
  // that piece. A bell at byte 10 of a 50-byte piece, after 100 bytes read earlier, gets offset
  // 150.
  screen_.onBell = [this] { bells_.push_back(Bell{Clock::now(), output_.size()}); };
}

PtySession::~PtySession() {
  // The two ids differ only under job control. The job has a process group of its own, so it is
  // killed by that group before the shell that leads its session goes.
  if (target_ > 0 && target_ != pid_) ::kill(-target_, SIGKILL);
  child_.reset();
  for (int fd : {reports_, commands_})
    if (fd >= 0) ::close(fd);
}

void PtySession::send(std::string_view bytes) {
  std::string typed = keyboardProtocol_.encode(bytes);
  // The lock file is read again at each send, so a change made by setConsoleLocks, or by the
  // program, counts from the next keys on.
  if (consoleLocks_ && (consoleLocks(*consoleLocks_) & CONSOLE_CAPS_LOCK) != 0) {
    // Letters only: the bytes of an escape sequence stay as they are.
    bool inSequence = false;
    for (char& c : typed) {
      const auto b = static_cast<unsigned char>(c);
      if (b == 0x1b) {
        inSequence = true;
      } else if (inSequence) {
        // A sequence ends at a byte from 0x40 to 0x7e, except '[' and 'O', which introduce one. In
        // ESC [ A a, the 'A' closes the sequence unchanged and the 'a' after it becomes 'A'.
        inSequence = !(b >= 0x40 && b <= 0x7e && b != '[' && b != 'O');
      } else if (std::isalpha(b) && b < 0x80) {
        // Upper and lower case differ in bit 0x20 in ASCII: 'a' is 0x61, 'A' is 0x41. The limit of
        // 0x80 leaves the bytes of UTF-8 characters whole.
        c = static_cast<char>(b ^ 0x20);
      }
    }
  }
  child_->send(typed);
}

void PtySession::sendAsIs(std::string_view bytes) { child_->send(bytes); }

void setConsoleLocks(const std::string& file, int flags) {
  std::ofstream out(file, std::ios::trunc);
  out << flags << "\n";
}

int consoleLocks(const std::string& file) {
  std::ifstream in(file);
  // Stays -1 if the file does not open or is empty, as the extraction then stops before it tries a
  // number.
  int flags = -1;
  in >> flags;
  return flags;
}

// Reaches the one process; the destructor's negative pid reaches the whole group.
void PtySession::signal(int signalNumber) { ::kill(target_, signalNumber); }

void PtySession::resize(int columns, int rows) {
  // What is already waiting was written for the old size, so it is drawn before the emulator
  // changes.
  pump();
  child_->resize(columns, rows);
  rows_ = rows;
  columns_ = columns;
  screen_.resize(columns, rows);
}

void PtySession::hangUp() {
  // The last chance to take in output before the terminal is gone.
  pump();
  child_->hangUp();
}

// Takes one report off the pipe for each stop, so a second call waits for the next stop. Without
// job control, or with a timeout of zero, it returns nothing at once.
std::optional<int> PtySession::waitForStop(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (reports_ >= 0 && Clock::now() < deadline) {
    int signal = 0;
    if (readInt(reports_, signal, milliseconds{0})) return signal;
    // Keeps the output moving while waiting: a program blocked on a full terminal buffer might
    // never get as far as stopping.
    readOutput(milliseconds{20});
    reap(false);
    if (!running()) return std::nullopt;
  }
  return std::nullopt;
}

// The command stays in the pipe until the shell reads it, which it does only after a stop. Sent
// while the program runs, it would continue the next stop at once, so call this after waitForStop.
void PtySession::continueInForeground() {
  if (commands_ < 0) return;
  [[maybe_unused]] const auto n = ::write(commands_, "f", 1);
}

void PtySession::continueInBackground() {
  if (commands_ < 0) return;
  [[maybe_unused]] const auto n = ::write(commands_, "b", 1);
}

void PtySession::reap(bool block) { child_->reap(block); }

void PtySession::readOutput(milliseconds timeout) {
  // The single way in for output. Recording comes first, as the bell handler uses the length of
  // output_ while the screen is being fed.
  child_->read(timeout, [this](std::string_view piece) {
    output_.append(piece);
    // Answered before the emulator answers what follows in the piece (a
    // cursor position request), as a terminal answers in order.
    const std::string answers = keyboardProtocol_.see(piece);
    if (!answers.empty()) child_->send(answers);
    screen_.feed(piece);
  });
}

testing::AssertionResult PtySession::waitUntil(const std::function<bool()>& done, milliseconds timeout,
                                               std::string_view what) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the end of the output and before the deadline, so a condition met by the
    // program's last bytes, or already true with a timeout of zero, still succeeds.
    if (done()) return testing::AssertionSuccess();
    if (child_->outputEnded()) {
      // Collects the exit status, if there is one yet, for the message below.
      reap(false);
      return testing::AssertionFailure() << "the program ended (" << describeStatus() << ") before " << what
                                         << "\n"
                                         << dump();
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << dump();
    // Waits in slices, so a condition that does not hang on output is looked at again too. With
    // 120 ms left and a silent program the slices are 50, 50 and 20.
    readOutput(std::min(left, milliseconds{50}));
  }
}

testing::AssertionResult PtySession::waitForText(int row, int column, std::string_view text, milliseconds timeout) {
  // Counted in code points, one to a cell, not in bytes: "│ok" is 5 bytes but 3 cells.
  int length = static_cast<int>(support::codePoints(text));
  std::string what = "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " +
                     std::to_string(column);
  return waitUntil([&] { return textAt(row, column, length) == text; }, timeout, what);
}

std::optional<int> PtySession::waitForExit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  // The exit status and the end of the output arrive separately and in either order, so the loop
  // needs both.
  while (!(child_->status() && child_->outputEnded())) {
    if (Clock::now() >= deadline) break;
    // With the output ended there is nothing left to wait on, and the sleep keeps the loop from
    // spinning until the status comes.
    if (child_->outputEnded())
      std::this_thread::sleep_for(milliseconds{10});
    else
      readOutput(milliseconds{20});
    reap(false);
  }
  // Whatever is still buffered after the end belongs to the last frame.
  auto drained = Clock::now() + milliseconds{2000};
  while (child_->status() && !child_->outputEnded() && Clock::now() < drained) readOutput(milliseconds{20});
  // A known status is returned even if the output has not ended after the extra 2000 ms, as when
  // another process still holds the terminal.
  return child_->status();
}

std::string PtySession::describeStatus() const { return child_->describeStatus(); }

char32_t PtySession::glyphAt(int row, int column) const { return screen_.glyphAt(row, column); }

int PtySession::codeAt(int row, int column) const { return cp437Code(glyphAt(row, column)); }

std::string PtySession::textAt(int row, int column, int length) const { return screen_.textAt(row, column, length); }

std::vector<int> PtySession::rowCodes(int row) const {
  std::vector<int> codes;
  // Columns count from 1 and the vector from 0: column c is at index c - 1.
  for (int c = 1; c <= columns_; ++c) codes.push_back(codeAt(row, c));
  return codes;
}

TerminalColour PtySession::foregroundAt(int row, int column) const { return screen_.foregroundAt(row, column); }

TerminalColour PtySession::backgroundAt(int row, int column) const { return screen_.backgroundAt(row, column); }

int PtySession::textColourAt(int row, int column) const { return screen_.textColourAt(row, column); }

int PtySession::backgroundColourAt(int row, int column) const { return screen_.backgroundColourAt(row, column); }

CursorState PtySession::cursor() const { return screen_.cursor(); }

// Replays the colour codes of the whole recorded output and looks at what is left set. Output that
// never set a colour counts as reset.
bool PtySession::coloursReset() const {
  // Leaving the alternate screen restores the pen saved on entering it, so
  // the emulator's pen says little; the stream itself must end the colours.
  bool foregroundSet = false, backgroundSet = false;
  for (std::size_t at = output_.find("\x1b["); at != std::string::npos; at = output_.find("\x1b[", at + 2)) {
    // Finds the byte after the parameters. In ESC [ ? 25 h that is '?', not 'm', so the sequence
    // is passed over.
    std::size_t end = output_.find_first_not_of("0123456789;:", at + 2);
    // A sequence cut off at the end of the output has had no effect yet.
    if (end == std::string::npos) break;
    if (output_[end] != 'm') continue;
    std::string params = output_.substr(at + 2, end - at - 2);
    // ESC [ m without parameters means reset, the same as 0.
    if (params.empty()) params = "0";
    std::vector<int> values;
    // An empty parameter counts as 0, and the <= lets a trailing semicolon yield one: "1;;31"
    // gives 1, 0, 31 and "1;" gives 1, 0.
    for (std::size_t p = 0; p <= params.size();) {
      std::size_t q = params.find(';', p);
      if (q == std::string::npos) q = params.size();
      values.push_back(q > p ? std::atoi(params.c_str() + p) : 0);  // "38:5:12" reads as 38
      p = q + 1;
    }
    // Order within a sequence matters: "31;0" ends with no colour, "0;31" with the foreground set.
    for (std::size_t i = 0; i < values.size(); ++i) {
      int v = values[i];
      if (v == 0) foregroundSet = backgroundSet = false;
      else if (v == 39) foregroundSet = false;
      else if (v == 49) backgroundSet = false;
      else if ((v >= 30 && v <= 38) || (v >= 90 && v <= 97)) foregroundSet = true;
      else if ((v >= 40 && v <= 48) || (v >= 100 && v <= 107)) backgroundSet = true;
      // Steps over the arguments of an extended colour, two for 5;n and four for 2;r;g;b, so they
      // are not taken for codes. In "38;5;0;49" the 0 is a colour number: i goes from 0 to 2, the
      // next code is 49, and the foreground stays set.
      if ((v == 38 || v == 48) && i + 1 < values.size()) i += values[i + 1] == 5 ? 2 : values[i + 1] == 2 ? 4 : 0;
    }
  }
  return !foregroundSet && !backgroundSet;
}

std::string PtySession::dump() const { return screen_.dump(); }

// Reads no new output, so pump or wait first when the latest state is wanted.
ScreenShot PtySession::snapshot() const {
  ScreenShot shot;
  shot.rows = rows_;
  shot.columns = columns_;
  for (int row = 1; row <= rows_; ++row)
    for (int column = 1; column <= columns_; ++column) {
      ShownCell cell;
      cell.glyph = glyphAt(row, column);
      // Two blanks then compare equal in sameScreen whatever text colour was current when they
      // were written.
      cell.colour = cell.glyph == U' ' ? -1 : textColourAt(row, column);
      cell.background = backgroundColourAt(row, column);
      // Cells must go in row by row, as ScreenShot::at computes (row - 1) * columns + column - 1:
      // with 40 columns, row 2, column 3 is index 42.
      shot.cells.push_back(cell);
    }
  shot.cursor = cursor();
  shot.alternateScreen = screen_.alternateScreen();
  return shot;
}

std::string ScreenShot::dump() const {
  std::string s;
  for (int row = 1; row <= rows; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    s += label;
    for (int column = 1; column <= columns; ++column) s += utf8(at(row, column).glyph);
    s += "|\n";
  }
  s += "cursor at " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) +
       (cursor.visible ? " shown" : " hidden") + ", shape " + std::to_string(cursor.shape) + "\n";
  return s;
}

testing::AssertionResult sameScreen(const ScreenShot& expected, const ScreenShot& actual,
                                    const std::function<bool(int row, int column)>& ignored) {
  auto differ = [&](const std::string& what) {
    return testing::AssertionFailure() << what << "\nexpected:\n" << expected.dump() << "shown:\n" << actual.dump();
  };
  // Comes first because the loops run over the expected size and at() checks no range: a smaller
  // actual screen would be read past its end.
  if (expected.rows != actual.rows || expected.columns != actual.columns)
    return differ("the size differs: " + std::to_string(actual.columns) + "x" + std::to_string(actual.rows));
  for (int row = 1; row <= expected.rows; ++row)
    for (int column = 1; column <= expected.columns; ++column) {
      // Leaves out this cell only; the cursor is compared below even if it stands on an ignored
      // cell.
      if (ignored && ignored(row, column)) continue;
      const ShownCell& e = expected.at(row, column);
      const ShownCell& a = actual.at(row, column);
      if (e == a) continue;
      return differ("row " + std::to_string(row) + ", column " + std::to_string(column) + " shows \"" +
                    utf8(a.glyph) + "\" in colour " + std::to_string(a.colour) + " on " +
                    std::to_string(a.background) + ", expected \"" + utf8(e.glyph) + "\" in colour " +
                    std::to_string(e.colour) + " on " + std::to_string(e.background));
    }
  if (!(expected.cursor == actual.cursor)) return differ("the cursor differs");
  if (expected.alternateScreen != actual.alternateScreen) return differ("the screen buffer differs");
  return testing::AssertionSuccess();
}

termios PtySession::currentTermios() const { return child_->modes(); }

testing::AssertionResult sameLineDiscipline(const termios& expected, const termios& actual) {
  // Pointers to members let one loop compare the four flag words and name the one that differs.
  struct Field {
    const char* name;
    tcflag_t termios::*member;
  };
  static const Field FIELDS[] = {{"c_iflag", &termios::c_iflag},
                                 {"c_oflag", &termios::c_oflag},
                                 {"c_cflag", &termios::c_cflag},
                                 {"c_lflag", &termios::c_lflag}};
  for (const auto& f : FIELDS)
    if (expected.*f.member != actual.*f.member)
      return testing::AssertionFailure() << f.name << " is 0" << std::oct << actual.*f.member << ", was 0"
                                         << expected.*f.member;
  // The int conversions below print a control character as its number, 3 for Ctrl-C, not as the
  // raw byte.
  for (int i = 0; i < NCCS; ++i)
    if (expected.c_cc[i] != actual.c_cc[i])
      return testing::AssertionFailure() << "c_cc[" << i << "] is " << int(actual.c_cc[i]) << ", was "
                                         << int(expected.c_cc[i]);
  return testing::AssertionSuccess();
}

testing::AssertionResult terminalRestored(const PtySession& session) {
  // The modes are asked of the terminal now, while the checks below go by the output read so far.
  // Call waitForExit first, or restoring sequences still unread would count as missing.
  if (auto same = sameLineDiscipline(session.originalTermios(), session.currentTermios()); !same)
    return testing::AssertionFailure() << "line discipline not restored: " << same.message();
  if (session.alternateScreen()) return testing::AssertionFailure() << "still on the alternate screen";
  CursorState cursor = session.cursor();
  if (!cursor.visible) return testing::AssertionFailure() << "cursor left hidden";
  if (cursor.shape != CURSOR_BLOCK)
    return testing::AssertionFailure() << "cursor shape left at " << cursor.shape;
  if (!session.coloursReset()) return testing::AssertionFailure() << "colours left set";
  return testing::AssertionSuccess();
}

}  // namespace e2e
