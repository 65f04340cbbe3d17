#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "console/program_end.h"
#include "platform/audio.h"

namespace platform {

// Defined at the end of this file: terminfo's header defines macros that
// clash with ordinary names.
int terminfoColours(int fd);

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int SESSION_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t SIGNAL_STACK_BYTES = 64 * 1024;
// How long to wait for the terminal to answer the cursor position request
// before assuming it never will.
constexpr int CURSOR_REPORT_MILLISECONDS = 150;
constexpr std::size_t MAX_RESET_BYTES = 96;
// How long the way out waits for a terminal that takes no output to take
// the sequence that puts it back.
constexpr int LEAVE_PATIENCE_MILLISECONDS = 500;

// What the signal handlers reach: they may only touch this, and only with
// async-signal-safe calls.
struct HandlerState {
  std::atomic<int> wakeFd{-1};
  std::array<std::atomic<bool>, NSIG> pending{};
  // Set while the terminal is ours; the fields below are written before it.
  std::atomic<bool> restoreOnCrash{false};
  int input = 0;
  int output = 1;
  termios saved{};
  bool haveSaved = false;
  char reset[MAX_RESET_BYTES]{};
  std::size_t resetLength = 0;
};

HandlerState handlerState;

void onSignal(int signal) {
  const int savedErrno = errno;
  // A note still sounding stops now, not when the game's thread gets round
  // to ending the program.
  if (std::find(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS), signal) != std::end(ENDING_SIGNALS)) {
    Audio::silenceFromSignal();
  }
  if (signal > 0 && signal < NSIG) handlerState.pending[static_cast<std::size_t>(signal)].store(true);
  const int fd = handlerState.wakeFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void onCrash(int signal) {
  Audio::silenceFromSignal();
  if (handlerState.restoreOnCrash.exchange(false)) {
    [[maybe_unused]] const auto written = write(handlerState.output, handlerState.reset, handlerState.resetLength);
    if (handlerState.haveSaved) tcsetattr(handlerState.input, TCSANOW, &handlerState.saved);
  }
  // The action was reset to the default on entry (SA_RESETHAND) and the
  // signal is not blocked (SA_NODEFER): this ends the program as the crash
  // would have.
  raise(signal);
}

std::int64_t nowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool hasValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

template <std::size_t N>
bool anyPending(const int (&signals)[N]) {
  return std::any_of(std::begin(signals), std::end(signals),
                     [](int signal) { return handlerState.pending[static_cast<std::size_t>(signal)].load(); });
}
bool sessionSignalPending() { return anyPending(SESSION_SIGNALS); }
bool endingSignalPending() { return anyPending(ENDING_SIGNALS); }

// The terminal opened anew for output, so that it can be written without
// blocking (a write stuck on a terminal that takes nothing must not keep a
// signal from ending the program) while standard output, whose open file
// the shell shares, stays as it is. Standard output itself where the
// terminal cannot be opened by name.
int openOutput() {
  char name[256];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return STDOUT_FILENO;
}

}  // namespace

bool Terminal::interactive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool Terminal::cannotPlaceCursor() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

Terminal::Terminal() {
  haveSaved_ = tcgetattr(input_, &saved_) == 0;
  output_ = openOutput();

  const char* term = std::getenv("TERM");
  traits_.linuxConsole = term != nullptr && std::string_view(term).starts_with("linux");
  traits_.noColor = hasValue("NO_COLOR");
  traits_.colours = terminfoColours(output_);
  readSize();

  // Leaving: default colours, the cursor's own shape, the cursor shown, the
  // main screen back. The Linux console has no alternate screen, so there
  // the game's screen is cleared instead.
  enterSequence_ = "\x1b[?1049h\x1b[?25l";
  leaveSequence_ = traits_.linuxConsole ? "\x1b[0m\x1b[?0c\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l"
                                        : "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

  if (pipe2(wakePipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    if (output_ != STDOUT_FILENO) close(output_);
    throw std::runtime_error(std::string("cannot create the wake-up pipe: ") + std::strerror(errno));
  }
  try {
    installHandlers();
    takeOver();
    if (!traits_.linuxConsole) measureAmbiguousWidth();
    screen_.emplace(columns_, rows_, traits_);
  } catch (...) {
    finish(0);
    for (int fd : wakePipe_) close(fd);
    if (output_ != STDOUT_FILENO) close(output_);
    throw;
  }
}

Terminal::~Terminal() {
  finish(0);
  for (int& fd : wakePipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (output_ != STDOUT_FILENO) close(output_);
  output_ = STDOUT_FILENO;
}

console::Display& Terminal::display() { return *screen_; }

void Terminal::finish(int signal) {
  if (!finished_) {
    finished_ = true;
    // Keys typed ahead that the game never read (the rest of a paste of
    // moves, say) must not reach the shell as a command line.
    if (active_) tcflush(input_, TCIFLUSH);
    giveBack();
    removeHandlers();
  }
  if (signal != 0) {
    struct sigaction defaultAction{};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }
}

// --- taking the terminal and giving it back -------------------------------

void Terminal::takeOver() {
  if (haveSaved_) {
    termios raw = saved_;
    cfmakeraw(&raw);
    // TCSANOW, not TCSAFLUSH: keys typed ahead must survive.
    tcsetattr(input_, TCSANOW, &raw);
  }
  active_ = true;
  suspended_ = false;
  handlerState.restoreOnCrash.store(true);
  writeAll(enterSequence_);
}

void Terminal::giveBack() {
  if (!active_) return;
  handlerState.restoreOnCrash.store(false);
  active_ = false;
  writeAll(leaveSequence_, LEAVE_PATIENCE_MILLISECONDS);
  // TCSANOW: the bytes already written were processed as they were
  // written, and waiting for them to drain could wait for ever.
  if (haveSaved_) tcsetattr(input_, TCSANOW, &saved_);
}

// Ambiguous-width glyphs (most of code page 437's graphics) take two columns
// in some terminals set up for East Asian text. Print one and ask where the
// cursor went; keys typed meanwhile go to the decoder as usual.
void Terminal::measureAmbiguousWidth() {
  // Row 2: an answer from row 1 would read as F3 with a modifier.
  if (rows_ < 2) return;
  if (!writeAll("\x1b[2;1H\xe2\x96\xa0\x1b[6n")) return;
  const std::int64_t deadline = nowMilliseconds() + CURSOR_REPORT_MILLISECONDS;
  for (;;) {
    if (auto report = decoder_.takeCursorReport()) {
      traits_.ambiguousWide = report->column >= 3;
      break;
    }
    const auto left = deadline - nowMilliseconds();
    if (left <= 0) break;
    pollfd fd{input_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[256];
    const auto n = read(input_, buffer, sizeof buffer);
    if (n <= 0) break;  // gone: the first wait finds out and ends the program
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMilliseconds());
  }
  writeAll("\x1b[2;1H\x1b[2K\x1b[H");
}

void Terminal::readSize() {
  winsize size{};
  if (ioctl(output_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    if (ioctl(input_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      size.ws_col = 80;
      size.ws_row = 24;
    }
  }
  columns_ = size.ws_col;
  rows_ = size.ws_row;
}

void Terminal::installHandlers() {
  handlerState.input = input_;
  handlerState.output = output_;
  handlerState.saved = saved_;
  handlerState.haveSaved = haveSaved_;
  // CAN first: it cuts off a sequence the crash may have interrupted.
  const std::string reset = "\x18" + leaveSequence_;
  handlerState.resetLength = std::min(reset.size(), MAX_RESET_BYTES);
  std::memcpy(handlerState.reset, reset.data(), handlerState.resetLength);
  for (auto& flag : handlerState.pending) flag.store(false);
  handlerState.wakeFd.store(wakePipe_[1]);

  auto install = [this](int signal, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    struct sigaction previous{};
    if (sigaction(signal, nullptr, &previous) != 0) return;
    // A signal ignored by whoever started the game stays ignored (nohup).
    if (previous.sa_handler == SIG_IGN && handler == onSignal && signal != SIGWINCH && signal != SIGCONT) return;
    if (sigaction(signal, &action, nullptr) == 0) savedActions_.push_back({signal, previous});
  };
  for (int signal : ENDING_SIGNALS) install(signal, onSignal, SA_RESTART);
  for (int signal : SESSION_SIGNALS) install(signal, onSignal, SA_RESTART);

  // The crash handler runs on its own stack, so a stack overflow still
  // gets the terminal back.
  signalStack_.resize(SIGNAL_STACK_BYTES);
  stack_t stack{};
  stack.ss_sp = signalStack_.data();
  stack.ss_size = signalStack_.size();
  stackInstalled_ = sigaltstack(&stack, &savedStack_) == 0;
  for (int signal : CRASH_SIGNALS) install(signal, onCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
}

void Terminal::removeHandlers() {
  for (auto it = savedActions_.rbegin(); it != savedActions_.rend(); ++it) sigaction(it->signal, &it->action, nullptr);
  savedActions_.clear();
  if (stackInstalled_) {
    sigaltstack(&savedStack_, nullptr);
    stackInstalled_ = false;
  }
  handlerState.restoreOnCrash.store(false);
}

// --- input, signals and the wait --------------------------------------------

std::optional<console::KeyPress> Terminal::takeKey() {
  // A key decoded already is handed out without asking the terminal again,
  // so a long paste costs a read a buffer rather than three calls a key.
  if (decoder_.hasKey()) {
    handleSignals();
    return decoder_.takeKey();
  }
  collect();
  return decoder_.takeKey();
}

void Terminal::waitForEvent() {
  // Keys already waiting are the caller's to take or to leave (a note's
  // wait leaves them for the next question): only a key that comes now ends
  // the wait. Counted before collecting, so a key that came since the caller
  // last looked counts as new.
  const std::size_t waiting = decoder_.keyCount();
  for (;;) {
    collect();
    flush();
    if (decoder_.keyCount() > waiting || woken_) {
      woken_ = false;
      return;
    }
    // A signal that came while the frame was written had its wake-up byte
    // read there: act on it before sleeping.
    if (sessionSignalPending()) continue;
    sleepUntilInput(suspended_ ? -1 : decoder_.millisecondsToDeadline(nowMilliseconds()));
  }
}

void Terminal::pause(int milliseconds) {
  const std::int64_t deadline = nowMilliseconds() + std::max(milliseconds, 0);
  for (;;) {
    collect();
    flush();
    const std::int64_t now = nowMilliseconds();
    if (now >= deadline) return;
    if (sessionSignalPending()) continue;
    int timeout = static_cast<int>(deadline - now);
    if (!suspended_) {
      const int escape = decoder_.millisecondsToDeadline(now);
      if (escape >= 0) timeout = std::min(timeout, escape);
    }
    sleepUntilInput(timeout);
  }
}

void Terminal::wake() {
  const unsigned char byte = 0;
  [[maybe_unused]] const auto written = write(wakePipe_[1], &byte, 1);
}

void Terminal::collect() {
  drainWakePipe();
  handleSignals();
  if (active_ && !suspended_) readInput();
  decoder_.expire(nowMilliseconds());
}

void Terminal::drainWakePipe() {
  unsigned char bytes[64];
  for (;;) {
    const auto n = read(wakePipe_[0], bytes, sizeof bytes);
    if (n > 0) {
      // Signals come with their own flags; a zero byte is a wake-up.
      if (std::find(bytes, bytes + n, 0) != bytes + n) woken_ = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void Terminal::handleSignals() {
  endIfAsked();
  auto take = [](int signal) { return handlerState.pending[static_cast<std::size_t>(signal)].exchange(false); };
  if (take(SIGTSTP)) suspend();
  if (take(SIGCONT)) resume();
  if (take(SIGWINCH)) {
    readSize();
    if (screen_) screen_->resize(columns_, rows_);
  }
}

void Terminal::endIfAsked() {
  for (int signal : ENDING_SIGNALS) {
    if (handlerState.pending[static_cast<std::size_t>(signal)].exchange(false)) {
      throw console::ProgramEnd{128 + signal, signal, {}};
    }
  }
}

void Terminal::readInput() {
  for (;;) {
    pollfd fd{input_, POLLIN, 0};
    const int ready = poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if ((fd.revents & POLLNVAL) != 0) terminalGone();
    char buffer[1024];
    const auto n = read(input_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMilliseconds());
      if (static_cast<std::size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of file or EIO: the terminal has closed.
    terminalGone();
  }
}

// Ctrl+Z arrives as a key in raw mode; this is SIGTSTP sent with kill.
void Terminal::suspend() {
  giveBack();
  suspended_ = true;
  // Stop the way the default action would, so the shell reports it as a
  // stop from the keyboard.
  stopByDefault(SIGTSTP);
  // Continued (or never stopped): take the terminal back once.
  handlerState.pending[SIGCONT].store(false);
  resume();
}

// The kernel skips the stop where no shell could continue us (an orphaned
// process group).
void Terminal::stopByDefault(int signal) {
  struct sigaction previous{};
  struct sigaction defaultAction{};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, &previous);
  raise(signal);
  sigaction(signal, &previous, nullptr);
}

void Terminal::resume() {
  // Continued in the background (bg): leave the terminal to the shell until
  // a continue finds us in front.
  const pid_t front = tcgetpgrp(input_);
  if (front < 0) terminalGone();  // the hangup also sends SIGCONT
  if (front != getpgrp()) {
    giveBack();
    suspended_ = true;
    // A shell's fg continues only a stopped job, so a game left running
    // here would never hear of it: stop again, as reading the terminal
    // from the background would. Our own SIGCONT handler then brings us
    // back in front.
    stopByDefault(SIGTTIN);
    return;
  }
  takeOver();
  readSize();
  if (screen_) {
    screen_->resize(columns_, rows_);
    screen_->invalidate();
  }
}

void Terminal::sleepUntilInput(int milliseconds) {
  // While the terminal is not ours its input is left alone, but a hangup
  // is still seen (poll reports it whatever was asked for).
  const bool reading = active_ && !suspended_;
  pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {input_, static_cast<short>(reading ? POLLIN : 0), 0}};
  if (poll(fds, 2, milliseconds) < 0 && errno != EINTR) {
    throw console::ProgramEnd{1, 0, std::string("waiting for the terminal failed: ") + std::strerror(errno)};
  }
  if (!reading && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminalGone();
}

void Terminal::flush() {
  if (!active_ || suspended_ || !screen_) return;
  if (writeAll(screen_->render(nowMilliseconds()))) return;
  // Cut short by a signal that ends the program, or the terminal is gone.
  endIfAsked();
  terminalGone();
}

bool Terminal::writeAll(const std::string& bytes, int patienceMilliseconds) {
  const std::int64_t deadline = nowMilliseconds() + patienceMilliseconds;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = write(output_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return false;
    // The terminal takes no more for now: wait until it does, but not past
    // a signal that ends the program.
    if (endingSignalPending()) return false;
    int timeout = -1;
    if (patienceMilliseconds >= 0) {
      const std::int64_t left = deadline - nowMilliseconds();
      if (left <= 0) return false;
      timeout = static_cast<int>(left);
    }
    pollfd fds[2] = {{output_, POLLOUT, 0}, {wakePipe_[0], POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return false;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    // Wake-ups are kept for the wait; signals have their own flags.
    if ((fds[1].revents & POLLIN) != 0) drainWakePipe();
  }
  return true;
}

void Terminal::terminalGone() {
  // Nothing can be shown or restored any more; end at once, like a hangup.
  giveBack();
  throw console::ProgramEnd{GONE_STATUS, 0, {}};
}

}  // namespace platform

// terminfo last: <term.h> defines macros such as `columns` and `lines`.
#include <term.h>

namespace platform {

int terminfoColours(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != 0) {
    // Unknown TERM: assume an xterm, as nearly every terminal today is one.
    if (setupterm(const_cast<char*>("xterm"), fd, &error) != 0) return 8;
  }
  const int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  if (colours >= 256) return 256;
  if (colours >= 16) return 16;
  return 8;
}

}  // namespace platform
