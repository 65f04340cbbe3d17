#include "platform/terminal_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace platform {

// Defined at the end of this file: terminfo's header defines macros that
// clash with ordinary names.
int terminfoColours(int fd);

namespace {

// How long to wait for the terminal to answer the cursor position request
// before assuming it never will.
constexpr int CURSOR_REPORT_MILLISECONDS = 150;

std::int64_t nowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool hasValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

TerminalProbe::TerminalProbe(int input, int output) : input_(input), output_(output) {}

TerminalSize TerminalProbe::size() const {
  winsize size{};
  if (ioctl(output_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    if (ioctl(input_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return TerminalSize{};
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

TerminalTraits TerminalProbe::traits() const {
  TerminalTraits traits;
  const char* term = std::getenv("TERM");
  traits.linuxConsole = term != nullptr && std::string_view(term).starts_with("linux");
  traits.colours = terminfoColours(output_);
  // A terminal whose terminfo entry names no colours (a vt100) gets none,
  // as with NO_COLOR.
  traits.noColor = hasValue("NO_COLOR") || traits.colours == 0;
  return traits;
}

// Ambiguous-width glyphs (most of code page 437's graphics) take two columns
// in some terminals set up for East Asian text.
bool TerminalProbe::drawsAmbiguousWide(int rows, KeyDecoder& decoder, const Send& send) const {
  // Row 2: an answer from row 1 would read as F3 with a modifier.
  if (rows < 2) return false;
  // The keyboard protocol's query rides along: a terminal that speaks it
  // answers before the position, one that does not costs nothing more.
  if (!send("\x1b[2;1H\xe2\x96\xa0\x1b[?u\x1b[6n")) return false;
  bool wide = false;
  const std::int64_t deadline = nowMilliseconds() + CURSOR_REPORT_MILLISECONDS;
  for (;;) {
    if (auto report = decoder.takeCursorReport()) {
      wide = report->column >= 3;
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
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMilliseconds());
  }
  send("\x1b[2;1H\x1b[2K\x1b[H");
  return wide;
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
  if (colours >= 8) return 8;
  return 0;
}

}  // namespace platform
