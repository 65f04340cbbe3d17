#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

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

// The 16 standard text colours as a colour display shows them.
constexpr std::array<std::array<int, 3>, 16> TEXT_COLOURS = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TerminalColour fromVterm(const VTermColor& colour, bool foreground) {
  TerminalColour result;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return result;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.kind = TerminalColour::Kind::Indexed;
    result.index = colour.indexed.idx;
  } else {
    result.kind = TerminalColour::Kind::Rgb;
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
  }
  return result;
}

// Terminal palettes number red as 1 and blue as 4; text colours the other
// way round.
int swapRedAndBlue(int index) { return (index & 0b1010) | ((index & 1) << 2) | ((index & 4) >> 2); }

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;  // the child is gone; nothing to deliver to
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The child's environment: ours, less what would change how the game draws
// or sounds, plus the defaults, plus the test's own entries.
std::vector<std::string> childEnvironment(const SessionOptions& options) {
  std::map<std::string, std::string> entries;
  std::vector<std::string> order;
  auto put = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    if (!entries.count(name)) order.push_back(name);
    entries[name] = entry;
  };
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "NO_COLOR" || name == "COLUMNS" || name == "LINES" || name == "TMUX" || name == "LANG" ||
        name.rfind("LC_", 0) == 0 || name.rfind("FAKETIME", 0) == 0 || name == "LD_PRELOAD" || name == "SSH_CONNECTION" ||
        name.rfind("SDL_", 0) == 0 || name.rfind("KRAWLS_", 0) == 0)
      continue;
    put(entry);
  }
  put("TERM=xterm-256color");
  put("LC_ALL=C.UTF-8");
  put("SDL_AUDIODRIVER=dummy");
  if (options.fakeTime) {
#ifdef FAKETIME_LIBRARY
    put(std::string("LD_PRELOAD=") + FAKETIME_LIBRARY);
#else
    throw std::runtime_error("libfaketime was not found when the tests were configured");
#endif
    put("FAKETIME=" + *options.fakeTime);
    // Only the wall clock is moved; the steady clocks behind sleeps and
    // timers keep running as they do.
    put("FAKETIME_DONT_FAKE_MONOTONIC=1");
    // A sanitizer build must tolerate the preloaded library.
    put("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  for (const auto& entry : options.environment) put(entry);
  std::vector<std::string> result;
  for (const auto& name : order) result.push_back(entries[name]);
  return result;
}

}  // namespace

static_assert(CURSOR_BLOCK == VTERM_PROP_CURSORSHAPE_BLOCK && CURSOR_UNDERLINE == VTERM_PROP_CURSORSHAPE_UNDERLINE &&
              CURSOR_BAR == VTERM_PROP_CURSORSHAPE_BAR_LEFT);

struct PtySession::Callbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_ALTSCREEN: self->alternateScreen_ = value->boolean; break;
      case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = value->number; break;
      default: break;
    }
    return 1;
  }
  static int bell(void* user) {
    auto* self = static_cast<PtySession*>(user);
    self->bells_.push_back(Bell{Clock::now(), self->output_.size()});
    return 1;
  }
  // Answers of the terminal (cursor position reports and the like) go back
  // to the program, as a real terminal's would.
  static void output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<PtySession*>(user);
    if (self->master_ >= 0) writeAll(self->master_, std::string_view(bytes, length));
  }
};

char32_t cp437Glyph(int code) { return CP437.at(static_cast<std::size_t>(code)); }

int cp437Code(char32_t glyph) {
  if (glyph == U' ') return 32;
  for (int code = 1; code < 256; ++code)
    if (CP437[static_cast<std::size_t>(code)] == glyph) return code;
  return -1;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// No sound in a test: the game plays silently at the same pace.
std::vector<std::string> PtySession::krawls() { return {KRAWLS_BINARY, "--mute"}; }

namespace {

// Stop reports from the stand-in shell: the stopping signal as one int.
bool readInt(int fd, int& value, milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

void writeInt(int fd, int value) { [[maybe_unused]] auto n = ::write(fd, &value, sizeof value); }

// In the child: the signal state the program starts with, then the program.
[[noreturn]] void execProgram(char* const* argv, char* const* envp, const std::vector<int>& ignored) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(s, SIG_DFL);
  for (int s : ignored) ::signal(s, SIG_IGN);
  ::execve(argv[0], argv, envp);
  std::perror("execve");
  ::_exit(127);
}

// The stand-in for a job-control shell, as the session's leader: starts the
// program as a job in front, takes the terminal back when the job stops and
// reports the stop, gives it back or not on fg or bg, and ends as the job
// ended. Runs in the forked child; async-signal-safe calls only.
[[noreturn]] void leadSession(char* const* argv, char* const* envp, const std::vector<int>& ignored, int reports,
                              int commands) {
  ::signal(SIGTTOU, SIG_IGN);  // tcsetpgrp from the background
  ::signal(SIGTTIN, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  int inFront[2];
  if (::pipe(inFront) != 0) ::_exit(127);
  const pid_t job = ::fork();
  if (job < 0) ::_exit(127);
  if (job == 0) {
    ::setpgid(0, 0);
    ::close(inFront[1]);
    char go;
    // Reading the terminal from behind would stop the job at once.
    if (::read(inFront[0], &go, 1) != 1) ::_exit(127);
    ::close(inFront[0]);
    ::close(reports);
    ::close(commands);
    execProgram(argv, envp, ignored);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  [[maybe_unused]] auto n = ::write(inFront[1], "g", 1);
  ::close(inFront[0]);
  ::close(inFront[1]);
  writeInt(reports, job);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(127);
    }
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      writeInt(reports, WSTOPSIG(status));
      char command = 0;
      if (::read(commands, &command, 1) != 1) {
        ::kill(-job, SIGKILL);
        ::_exit(127);
      }
      if (command == 'f') ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
      continue;
    }
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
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
    : rows_(options.rows), columns_(options.columns), keyboardProtocol_(options.keyboardProtocol) {
  std::vector<std::string> environment = childEnvironment(options);
  std::vector<char*> argvPointers;
  for (auto& a : argv) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  std::vector<char*> envPointers;
  for (auto& e : environment) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  // Another session's program must not hold this terminal open: closing
  // it (hangUp) has to reach this program alone.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(master_, &original_);
  int reportPipe[2] = {-1, -1}, commandPipe[2] = {-1, -1};
  if (options.jobControl && (::pipe2(reportPipe, O_CLOEXEC) != 0 || ::pipe2(commandPipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    ::login_tty(slave);
    // Crashes and SIGQUIT are expected here: no core files.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (!options.jobControl) execProgram(argvPointers.data(), envPointers.data(), options.ignoredSignals);
    ::close(reportPipe[0]);
    ::close(commandPipe[1]);
    leadSession(argvPointers.data(), envPointers.data(), options.ignoredSignals, reportPipe[1], commandPipe[0]);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  target_ = pid_;
  if (options.jobControl) {
    ::close(reportPipe[1]);
    ::close(commandPipe[0]);
    reports_ = reportPipe[0];
    commands_ = commandPipe[1];
    int job = -1;
    if (!readInt(reports_, job, DEFAULT_WAIT) || job <= 0) throw std::runtime_error("the job did not start");
    target_ = job;
  }

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &Callbacks::output, this);
  state_ = vterm_obtain_state(vterm_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Callbacks::setTermProp;
    c.bell = &Callbacks::bell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (target_ > 0 && target_ != pid_) ::kill(-target_, SIGKILL);
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  for (int fd : {master_, reports_, commands_})
    if (fd >= 0) ::close(fd);
  if (vterm_) vterm_free(vterm_);
}

void PtySession::send(std::string_view bytes) {
  if (master_ >= 0) writeAll(master_, keyboardProtocol_.encode(bytes));
}

void PtySession::signal(int signalNumber) { ::kill(target_, signalNumber); }

void PtySession::resize(int columns, int rows) {
  pump();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

void PtySession::hangUp() {
  pump();
  ::close(master_);
  master_ = -1;
  eof_ = true;
}

std::optional<int> PtySession::waitForStop(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (reports_ >= 0 && Clock::now() < deadline) {
    int signal = 0;
    if (readInt(reports_, signal, milliseconds{0})) return signal;
    readOutput(milliseconds{20});
    reap(false);
    if (status_) return std::nullopt;
  }
  return std::nullopt;
}

void PtySession::continueInForeground() {
  if (commands_ >= 0) writeAll(commands_, "f");
}

void PtySession::continueInBackground() {
  if (commands_ >= 0) writeAll(commands_, "b");
}

void PtySession::reap(bool block) {
  if (status_) return;
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = status;
}

void PtySession::readOutput(milliseconds timeout) {
  if (eof_) return;
  pollfd p{master_, POLLIN, 0};
  int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      // Answered before the emulator answers what follows in the piece (a
      // cursor position request), as a terminal answers in order.
      const std::string answers = keyboardProtocol_.see(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (!answers.empty()) writeAll(master_, answers);
      vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    eof_ = true;  // EIO: every holder of the terminal's other side has gone
    return;
  }
}

testing::AssertionResult PtySession::waitUntil(const std::function<bool()>& done, milliseconds timeout,
                                               std::string_view what) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return testing::AssertionSuccess();
    if (eof_) {
      reap(false);
      return testing::AssertionFailure() << "the program ended (" << describeStatus() << ") before " << what
                                         << "\n"
                                         << dump();
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << dump();
    readOutput(std::min(left, milliseconds{50}));
  }
}

testing::AssertionResult PtySession::waitForText(int row, int column, std::string_view text, milliseconds timeout) {
  int length = static_cast<int>(codePoints(text));
  std::string what = "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " +
                     std::to_string(column);
  return waitUntil([&] { return textAt(row, column, length) == text; }, timeout, what);
}

std::optional<int> PtySession::waitForExit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!(status_ && eof_)) {
    if (Clock::now() >= deadline) break;
    if (eof_)
      std::this_thread::sleep_for(milliseconds{10});
    else
      readOutput(milliseconds{20});
    reap(false);
  }
  // Whatever is still buffered after the end belongs to the last frame.
  auto drained = Clock::now() + milliseconds{2000};
  while (status_ && !eof_ && Clock::now() < drained) readOutput(milliseconds{20});
  return status_;
}

std::string PtySession::describeStatus() const {
  if (!status_) return "still running";
  if (WIFEXITED(*status_)) return "exit status " + std::to_string(WEXITSTATUS(*status_));
  if (WIFSIGNALED(*status_)) return "killed by signal " + std::to_string(WTERMSIG(*status_));
  return "wait status " + std::to_string(*status_);
}

char32_t PtySession::glyphAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  char32_t c = cell.chars[0];
  if (c == 0 || c == static_cast<char32_t>(-1)) return U' ';
  return c;
}

int PtySession::codeAt(int row, int column) const { return cp437Code(glyphAt(row, column)); }

std::string PtySession::textAt(int row, int column, int length) const {
  int last = length < 0 ? columns_ : std::min(columns_, column + length - 1);
  std::string s;
  for (int c = column; c <= last; ++c) s += utf8(glyphAt(row, c));
  return s;
}

std::vector<int> PtySession::rowCodes(int row) const {
  std::vector<int> codes;
  for (int c = 1; c <= columns_; ++c) codes.push_back(codeAt(row, c));
  return codes;
}

TerminalColour PtySession::foregroundAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return fromVterm(cell.fg, true);
}

TerminalColour PtySession::backgroundAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return fromVterm(cell.bg, false);
}

int PtySession::textColourOf(const TerminalColour& colour, bool bold, int fallback) const {
  switch (colour.kind) {
    case TerminalColour::Kind::Default: return fallback;
    case TerminalColour::Kind::Indexed:
      if (colour.index < 16) return swapRedAndBlue(colour.index < 8 && bold ? colour.index + 8 : colour.index);
      break;
    case TerminalColour::Kind::Rgb: break;
  }
  VTermColor c;
  if (colour.kind == TerminalColour::Kind::Indexed) {
    vterm_color_indexed(&c, static_cast<std::uint8_t>(colour.index));
    vterm_screen_convert_color_to_rgb(screen_, &c);
  } else {
    vterm_color_rgb(&c, colour.red, colour.green, colour.blue);
  }
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = c.rgb.red - TEXT_COLOURS[i][0], dg = c.rgb.green - TEXT_COLOURS[i][1],
         db = c.rgb.blue - TEXT_COLOURS[i][2];
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

int PtySession::textColourAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return textColourOf(fromVterm(cell.fg, true), cell.attrs.bold, 7);
}

int PtySession::backgroundColourAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return textColourOf(fromVterm(cell.bg, false), false, 0);
}

CursorState PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return CursorState{pos.row + 1, pos.col + 1, cursorVisible_, cursorShape_};
}

bool PtySession::coloursReset() const {
  // Leaving the alternate screen restores the pen saved on entering it, so
  // the emulator's pen says little; the stream itself must end the colours.
  bool foregroundSet = false, backgroundSet = false;
  for (std::size_t at = output_.find("\x1b["); at != std::string::npos; at = output_.find("\x1b[", at + 2)) {
    std::size_t end = output_.find_first_not_of("0123456789;:", at + 2);
    if (end == std::string::npos) break;
    if (output_[end] != 'm') continue;
    std::string params = output_.substr(at + 2, end - at - 2);
    if (params.empty()) params = "0";
    std::vector<int> values;
    for (std::size_t p = 0; p <= params.size();) {
      std::size_t q = params.find(';', p);
      if (q == std::string::npos) q = params.size();
      values.push_back(q > p ? std::atoi(params.c_str() + p) : 0);  // "38:5:12" reads as 38
      p = q + 1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      int v = values[i];
      if (v == 0) foregroundSet = backgroundSet = false;
      else if (v == 39) foregroundSet = false;
      else if (v == 49) backgroundSet = false;
      else if ((v >= 30 && v <= 38) || (v >= 90 && v <= 97)) foregroundSet = true;
      else if ((v >= 40 && v <= 48) || (v >= 100 && v <= 107)) backgroundSet = true;
      if ((v == 38 || v == 48) && i + 1 < values.size()) i += values[i + 1] == 5 ? 2 : values[i + 1] == 2 ? 4 : 0;
    }
  }
  return !foregroundSet && !backgroundSet;
}

std::string PtySession::dump() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", r);
    s += label + rowText(r) + "|\n";
  }
  CursorState c = cursor();
  s += "cursor at " + std::to_string(c.row) + "," + std::to_string(c.column) + (c.visible ? " shown" : " hidden") +
       (alternateScreen_ ? ", alternate screen" : ", main screen") + "\n";
  return s;
}

ScreenShot PtySession::snapshot() const {
  ScreenShot shot;
  shot.rows = rows_;
  shot.columns = columns_;
  for (int row = 1; row <= rows_; ++row)
    for (int column = 1; column <= columns_; ++column) {
      ShownCell cell;
      cell.glyph = glyphAt(row, column);
      cell.colour = cell.glyph == U' ' ? -1 : textColourAt(row, column);
      cell.background = backgroundColourAt(row, column);
      shot.cells.push_back(cell);
    }
  shot.cursor = cursor();
  shot.alternateScreen = alternateScreen_;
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
  if (expected.rows != actual.rows || expected.columns != actual.columns)
    return differ("the size differs: " + std::to_string(actual.columns) + "x" + std::to_string(actual.rows));
  for (int row = 1; row <= expected.rows; ++row)
    for (int column = 1; column <= expected.columns; ++column) {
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

termios PtySession::currentTermios() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

testing::AssertionResult sameLineDiscipline(const termios& expected, const termios& actual) {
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
  for (int i = 0; i < NCCS; ++i)
    if (expected.c_cc[i] != actual.c_cc[i])
      return testing::AssertionFailure() << "c_cc[" << i << "] is " << int(actual.c_cc[i]) << ", was "
                                         << int(expected.c_cc[i]);
  return testing::AssertionSuccess();
}

testing::AssertionResult terminalRestored(const PtySession& session) {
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
