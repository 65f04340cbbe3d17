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

#include "console/program_end.h"
#include "kit/key_wait.h"
#include "terminal/monotonic_time.h"

namespace terminal {

using kit::waitForArrival;
namespace {

// How long the way out waits for a terminal that takes no output to take
// the sequence that puts it back.
constexpr int LEAVE_PATIENCE_MILLISECONDS = 500;
// How often the screen is sent while the game works through keys typed
// ahead without waiting (a paste): the player sees it follow.
constexpr int FRAME_MILLISECONDS = 20;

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

// --- input, signals and the wait --------------------------------------------

std::optional<console::KeyPress> Terminal::takeKey() {
  // Keys decoded already are handed out without asking the terminal again,
  // so a long paste costs a read a buffer rather than calls a key.
  // While the game works through keys typed ahead, the screen catches up
  // now and then (the clock is read without a system call).
  if (monotonicMilliseconds() - lastFlush_ >= FRAME_MILLISECONDS) flush();
  if (keys_.empty()) {
    drainWakePipe();
    handleSignals();
    if (active_ && !suspended_) readInput(false);
    decoder_.expire(monotonicMilliseconds());
    takeDecodedKeys();
  } else {
    handleSignals();
  }
  dropKeysBehindNotice();
  return keys_.pop();
}

void Terminal::waitForEvent() {
  waitForArrival([this] { return keys_.size(); }, woken_,
                 [this] {
                   collect();
                   flush();
                 },
                 [this] {
                   // A signal that came while the frame was written had its
                   // wake-up byte read there: act on it before sleeping.
                   if (signals_->sessionSignalPending()) return;
                   sleepUntilInput(suspended_ ? -1 : decoder_.millisecondsToDeadline(monotonicMilliseconds()));
                 });
}

void Terminal::pause(int milliseconds) {
  const std::int64_t deadline = monotonicMilliseconds() + std::max(milliseconds, 0);
  for (;;) {
    collect();
    flush();
    const std::int64_t now = monotonicMilliseconds();
    if (now >= deadline) return;
    if (signals_->sessionSignalPending()) continue;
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
  if (active_ && !suspended_) readInput(true);
  decoder_.expire(monotonicMilliseconds());
  takeDecodedKeys();
  dropKeysBehindNotice();
}

void Terminal::takeDecodedKeys() {
  // A terminal slower to answer than the probe waits (one just started,
  // still loading its fonts) still gets the protocol, as long as the
  // keyboard has not been switched to capitals the other way.
  if (decoder_.takeKeyboardProtocolAnswer() && !keyboardProtocol_ && !capitalsForced_) useKeyboardProtocol();
  while (auto key = decoder_.takeKey()) {
    if (!keys_.push(*key) && screen_) screen_->ringBell();
  }
  if (decoder_.takeRefusal() && screen_) screen_->ringBell();
}

void Terminal::dropKeysBehindNotice() {
  if (!screen_ || !screen_->showsNotice()) return;
  // The player cannot see what these keys would answer.
  while (auto key = keys_.pop()) {
    const bool ctrlC = key->kind == console::KeyPress::Kind::Ordinary && key->code == 3;
    if (ctrlC || key->kind == console::KeyPress::Kind::Break) throw console::ProgramEnd{0, 0, {}};
    screen_->ringBell();
  }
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
  if (signals_->take(SIGTSTP)) suspend();
  if (signals_->take(SIGCONT)) resume();
  if (signals_->take(SIGWINCH)) {
    readSize();
    if (screen_) screen_->resize(columns_, rows_);
  }
}

void Terminal::endIfAsked() {
  if (const int signal = signals_->takeEndingSignal()) throw console::ProgramEnd{128 + signal, signal, {}};
}

void Terminal::readInput(bool drain) {
  for (;;) {
    pollfd fd{input_, POLLIN, 0};
    const int ready = poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if ((fd.revents & POLLNVAL) != 0) terminalGone();
    // No more bytes than keys fit (a key takes a byte at least), so a paste
    // the game is taking loses nothing; with no room, what comes is read
    // only to be dropped.
    char buffer[1024];
    const std::size_t room = keys_.room();
    const std::size_t wanted = room == 0 ? sizeof buffer : std::min(room, sizeof buffer);
    if (room == 0 && !drain) return;
    const auto n = read(input_, buffer, wanted);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicMilliseconds());
      takeDecodedKeys();
      if (!drain || static_cast<std::size_t>(n) < wanted) return;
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
  SignalGuard::stopByDefault(SIGTSTP);
  // Continued (or never stopped): take the terminal back once.
  signals_->clear(SIGCONT);
  resume();
}

void Terminal::resume() {
  // Continued in the background (bg): leave the terminal to the shell until
  // a continue finds us in front.
  const pid_t front = tcgetpgrp(input_);
  // ENOTTY: the terminal is not the one that controls us (the game was
  // started under setsid, say), so no shell's job control reaches us
  // through it and it stays ours. Anything else: a hangup, which also
  // sends SIGCONT.
  if (front < 0 && errno != ENOTTY) terminalGone();
  if (front >= 0 && front != getpgrp()) {
    giveBack();
    suspended_ = true;
    // A shell's fg continues only a stopped job, so a game left running
    // here would never hear of it: stop again, as reading the terminal
    // from the background would. Our own SIGCONT handler then brings us
    // back in front.
    SignalGuard::stopByDefault(SIGTTIN);
    return;
  }
  if (active_) {
    // Stopped by a signal it could not catch, or continued without being
    // stopped: the alternate screen and the keyboard protocol's flags are
    // still ours, and entering again would push the flags a second time,
    // left behind for the next program after the one pop on the way out.
    // A shell puts its own modes back when a job stops, so raw mode is set
    // again, and the screen drawn anew over what the shell wrote on it.
    setRawMode();
  } else {
    takeOver();
  }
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
  lastFlush_ = monotonicMilliseconds();
  if (writeAll(screen_->render(monotonicMilliseconds()))) return;
  // Cut short by a signal that ends the program, or the terminal is gone.
  endIfAsked();
  terminalGone();
}

bool Terminal::writeAll(const std::string& bytes, int patienceMilliseconds) {
  const std::int64_t deadline = monotonicMilliseconds() + patienceMilliseconds;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A blocking descriptor is written only once it has room, so that the
    // wait for it keeps the patience; a write that blocks all the same is
    // cut short by a signal that ends the program.
    if (blockingOutput_ && !waitForRoom(deadline, patienceMilliseconds)) return false;
    const auto n = write(output_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (signals_ && signals_->endingSignalPending()) return false;
      continue;
    }
    if (n == 0 || errno != EAGAIN) return false;
    if (!waitForRoom(deadline, patienceMilliseconds)) return false;
  }
  return true;
}

bool Terminal::waitForRoom(std::int64_t deadline, int patienceMilliseconds) {
  for (;;) {
    // Not past a signal that ends the program.
    if (signals_ && signals_->endingSignalPending()) return false;
    int timeout = -1;
    if (patienceMilliseconds >= 0) {
      const std::int64_t left = deadline - monotonicMilliseconds();
      if (left <= 0) return false;
      timeout = static_cast<int>(left);
    }
    pollfd fds[2] = {{output_, POLLOUT, 0}, {wakePipe_[0], POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return false;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    // Wake-ups are kept for the wait; signals have their own flags.
    if ((fds[1].revents & POLLIN) != 0) drainWakePipe();
    if ((fds[0].revents & POLLOUT) != 0) return true;
  }
}

void Terminal::terminalGone() {
  // Nothing can be shown or restored any more; end at once, like a hangup.
  giveBack();
  throw console::ProgramEnd{GONE_STATUS, 0, {}};
}

}  // namespace terminal
