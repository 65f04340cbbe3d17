#include "terminal/terminal_probe.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/monotonic_time.h"

namespace terminal {

// Defined at the end of this file: terminfo's header defines macros that
// clash with ordinary names. Fills in the colours and, for a terminal whose
// locale is not UTF-8, the alternate character set.
void readTerminfo(int fd, TerminalTraits& traits);

namespace {

// How long to wait for the terminal to answer the cursor position request
// before assuming it never will.
constexpr int CURSOR_REPORT_MILLISECONDS = 150;

// As terminal programs do: LC_ALL, LC_CTYPE, LANG, read without changing
// the program's own locale.
bool localeIsUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return true;  // a locale not installed: keep to UTF-8
  const std::string_view codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset == "UTF-8" || codeset == "utf8";
  freelocale(locale);
  return utf8;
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
  traits.utf8 = localeIsUtf8();
  readTerminfo(output_, traits);
  // A terminal whose terminfo entry names no colours (a vt100) gets none,
  // as with NO_COLOR.
  traits.noColor = hasValue("NO_COLOR") || traits.colours == 0;
  return traits;
}

// Ambiguous-width glyphs (most of code page 437's graphics) take two columns
// in some terminals set up for East Asian text.
bool TerminalProbe::drawsAmbiguousWide(int rows, bool utf8, KeyDecoder& decoder, const Send& send) const {
  // Row 2: an answer from row 1 would read as F3 with a modifier.
  if (rows < 2) return false;
  // The keyboard protocol's query rides along: a terminal that speaks it
  // answers before the position, one that does not costs nothing more. It
  // goes first, so a terminal that took it for "restore the cursor" still
  // prints the glyph where it is measured. Without UTF-8 no glyph is sent
  // (its bytes would be controls to an 8-bit terminal), only the query.
  if (!send(utf8 ? "\x1b[?u\x1b[2;1H\xe2\x96\xa0\x1b[6n" : "\x1b[?u\x1b[2;1H\x1b[6n")) return false;
  bool wide = false;
  const std::int64_t deadline = monotonicMilliseconds() + CURSOR_REPORT_MILLISECONDS;
  for (;;) {
    if (auto report = decoder.takeCursorReport()) {
      wide = utf8 && report->column >= 3;
      break;
    }
    const auto left = deadline - monotonicMilliseconds();
    if (left <= 0) break;
    pollfd fd{input_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[256];
    const auto n = read(input_, buffer, sizeof buffer);
    if (n <= 0) break;  // gone: the first wait finds out and ends the program
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicMilliseconds());
  }
  send("\x1b[2;1H\x1b[2K\x1b[H");
  return wide;
}

}  // namespace terminal

// terminfo last: <term.h> defines macros such as `columns` and `lines`.
#include <term.h>

namespace terminal {

namespace {

std::string terminfoString(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// A byte an 8-bit terminal shows rather than acts on.
bool printable(unsigned char byte) { return (byte > 0x20 && byte < 0x7f) || byte >= 0xa0; }

}  // namespace

void readTerminfo(int fd, TerminalTraits& traits) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != 0) {
    // Unknown TERM: assume an xterm, as nearly every terminal today is one.
    if (setupterm(const_cast<char*>("xterm"), fd, &error) != 0) {
      traits.colours = 8;
      return;
    }
  }
  const int colours = tigetnum(const_cast<char*>("colors"));
  traits.colours = colours >= 256 ? 256 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  if (!traits.utf8) {
    NarrowCharset& narrow = traits.narrow;
    narrow.enter = terminfoString("smacs");
    narrow.leave = terminfoString("rmacs");
    narrow.enable = terminfoString("enacs");
    const std::string pairs = terminfoString("acsc");
    if (!narrow.enter.empty() && !narrow.leave.empty()) {
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto line = static_cast<unsigned char>(pairs[i]);
        const auto shown = static_cast<unsigned char>(pairs[i + 1]);
        if (line < 0x80 && printable(shown)) narrow.acs[line] = static_cast<char>(shown);
      }
    }
  }
  del_curterm(cur_term);
}

}  // namespace terminal
