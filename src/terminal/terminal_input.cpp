// The terminal's input pump: the keys read and decoded into the buffer,
// the one wait of the program and its wake-ups.
#include "terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/program_end.h"
#include "kit/key_wait.h"
#include "terminal/monotonic_time.h"

namespace terminal {

using kit::waitForArrival;
namespace {

// How often the screen is sent while the game works through keys typed
// ahead without waiting (a paste): the player sees it follow.
constexpr int FRAME_MILLISECONDS = 20;

}  // namespace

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

}  // namespace terminal
