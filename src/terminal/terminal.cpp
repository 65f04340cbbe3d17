// The terminal's session: opening it, taking it over (raw mode, the
// alternate screen, the keyboard protocol, the console's locks) and giving it
// back as found. The input pump, the job control and the writer have files
// of their own (terminal_input.cpp, terminal_jobs.cpp, terminal_writer.cpp).
#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "terminal/monotonic_time.h"

namespace terminal {

namespace {

// How long the way out waits for a terminal that takes no output to take
// the sequence that puts it back.
constexpr int LEAVE_PATIENCE_MILLISECONDS = 500;

}  // namespace

// Standard output's open file is shared with the shell, which must not be
// left with it non-blocking: the terminal is opened again for a file of
// the game's own.
int Terminal::openOutput() {
  char name[256];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return STDOUT_FILENO;
}

bool Terminal::interactive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool Terminal::cannotPlaceCursor() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

Terminal::Terminal(SignalGuard::EndingHook onEndingSignal, OutputOpener openOutput)
    : output_(openOutput()), blockingOutput_((fcntl(output_, F_GETFL) & O_NONBLOCK) == 0), probe_(input_, output_) {
  haveSaved_ = tcgetattr(input_, &saved_) == 0;
  traits_ = probe_.traits();
  readSize();

  // Entering: xterm's metaSendsEscape saved and set, so that Alt with a
  // letter comes as Esc and the letter (refused, as everywhere) and not as
  // an 8-bit character typed into a name; other terminals ignore it.
  // Leaving: default colours, the cursor's own shape, the cursor shown,
  // metaSendsEscape as it was, the main screen back. The Linux console has
  // no alternate screen, so there the game's screen is cleared instead.
  enterSequence_ = "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?25l";
  leaveSequence_ = traits_.linuxConsole ? "\x1b[0m\x1b[?0c\x1b[?25h\x1b[H\x1b[2J\x1b[?1036r\x1b[?1049l"
                                        : "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1036r\x1b[?1049l";
  // Without UTF-8 the lines come from the alternate character set, which
  // the shell must not be left in.
  if (!traits_.utf8) {
    enterSequence_ += traits_.narrow.enable;
    leaveSequence_.insert(0, traits_.narrow.leave);
  }

  if (pipe2(wakePipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    if (output_ != STDOUT_FILENO) close(output_);
    throw std::runtime_error(std::string("cannot create the wake-up pipe: ") + std::strerror(errno));
  }
  try {
    signals_.emplace(wakePipe_[1], onEndingSignal,
                     SignalGuard::CrashRestore{input_, output_, haveSaved_ ? &saved_ : nullptr, leaveSequence_,
                                               KernelLockFlags::putBackFromSignal});
    takeOver();
    if (!traits_.linuxConsole) {
      traits_.ambiguousWide =
          probe_.drawsAmbiguousWide(rows_, traits_.utf8, decoder_, [this](std::string_view bytes) { return writeAll(std::string(bytes)); });
      // Asked in the same write: the answer comes before the position's.
      if (decoder_.takeKeyboardProtocolAnswer()) useKeyboardProtocol();
    }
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
    if (signals_) signals_->remove();
  }
  if (signal != 0) SignalGuard::endBy(signal);
}

// --- taking the terminal and giving it back -------------------------------

void Terminal::setRawMode() {
  if (!haveSaved_) return;
  // Keys typed before went through the modes in force then, whose ICRNL
  // (on, as a shell leaves it) turned each Enter into a line feed.
  termios before{};
  const bool enterWasLineFeed = tcgetattr(input_, &before) == 0 && (before.c_iflag & ICRNL) != 0;
  termios raw = saved_;
  cfmakeraw(&raw);
  // TCSANOW, not TCSAFLUSH: keys typed ahead must survive.
  tcsetattr(input_, TCSANOW, &raw);
  if (enterWasLineFeed) readTypedAhead();
}

void Terminal::readTypedAhead() {
  // What is waiting now came before raw mode: read it at once, before any
  // answer from the terminal comes behind it.
  int waiting = 0;
  if (ioctl(input_, FIONREAD, &waiting) != 0) return;
  char buffer[1024];
  while (waiting > 0) {
    pollfd fd{input_, POLLIN, 0};
    if (poll(&fd, 1, 0) != 1 || (fd.revents & POLLIN) == 0) return;
    const auto n = read(input_, buffer, std::min(static_cast<std::size_t>(waiting), sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A Ctrl+J typed ahead is a line feed too, and is taken for Enter:
    // nothing tells the two apart.
    std::replace(buffer, buffer + n, '\n', '\r');
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicMilliseconds());
    takeDecodedKeys();
    waiting -= static_cast<int>(n);
  }
}

void Terminal::takeOver() {
  setRawMode();
  active_ = true;
  suspended_ = false;
  locks_.takeBack();
  if (signals_) signals_->restoreOnCrash(true);
  writeAll(enterSequence_);
}

void Terminal::useKeyboardProtocol() {
  keyboardProtocol_ = true;
  decoder_.useKeyboardProtocol();
  // Each screen keeps its own stack of flags, and a push left on the
  // alternate screen would outlive the game there: pushed last on entering
  // it, popped first on leaving.
  const std::string push = "\x1b[>" + std::to_string(KEYBOARD_PROTOCOL_FLAGS) + "u";
  enterSequence_ += push;
  leaveSequence_.insert(0, "\x1b[<u");
  signals_->setCrashReset(leaveSequence_);
  if (active_) writeAll(push);
}

bool Terminal::forceCapitals() {
  capitalsForced_ = true;
  if (keyboardProtocol_) {
    decoder_.forceCapitals();
    return true;
  }
  return locks_.forceCapitals();
}

void Terminal::giveBack() {
  if (!active_) return;
  if (signals_) signals_->restoreOnCrash(false);
  active_ = false;
  locks_.giveBack();
  // Frames the terminal has not taken yet are of no use now, and behind
  // them the way back might not fit in the patience given: throw them
  // away. CAN first: it cuts off a sequence the flush may have cut in two.
  tcflush(output_, TCOFLUSH);
  writeAll("\x18" + leaveSequence_, LEAVE_PATIENCE_MILLISECONDS);
  // TCSANOW: the bytes already written were processed as they were
  // written, and waiting for them to drain could wait for ever.
  if (haveSaved_) tcsetattr(input_, TCSANOW, &saved_);
}

void Terminal::readSize() {
  const TerminalSize size = probe_.size();
  columns_ = size.columns;
  rows_ = size.rows;
}

}  // namespace terminal
