// The terminal's writer: the screen's changes sent, never blocking past a
// signal that ends the program, and the end when the terminal is gone.
#include "terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/program_end.h"
#include "terminal/monotonic_time.h"

namespace terminal {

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
