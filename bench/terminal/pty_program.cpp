#include "terminal/pty_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {
namespace {

// The terminal is non-blocking for reading; a write waits for room.
void writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, 1000) < 0 && errno != EINTR) return;
    if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // the program is gone
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
  }
}

// Ours, less whatever would change how the program draws or sounds, with a
// common terminal type and a UTF-8 locale.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "NO_COLOR" || name == "COLUMNS" || name == "LINES" || name == "TMUX" ||
        name == "LANG" || name.rfind("LC_", 0) == 0 || name.rfind("FAKETIME", 0) == 0 || name == "LD_PRELOAD" ||
        name == "SSH_CONNECTION" || name.rfind("SDL_", 0) == 0 || name.rfind("KRAWLS_", 0) == 0)
      continue;
    result.push_back(entry);
  }
  result.emplace_back("TERM=xterm-256color");
  result.emplace_back("LC_ALL=C.UTF-8");
  return result;
}

// The terminal's answers to the program's queries (the cursor position
// report the game asks for at start) go back to it, as a real terminal's do.
void answer(const char* bytes, std::size_t length, void* user) {
  writeAll(*static_cast<int*>(user), std::string_view(bytes, length));
}

long long sumOverThreads(pid_t pid, const char* file, const std::function<long long(std::istream&)>& take) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/" + file);
    if (in) total += take(in);
  }
  ::closedir(dir);
  return total;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, PtyOptions options)
    : rows_(options.rows), columns_(options.columns), keyboardProtocol_(options.keyboardProtocol) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = childEnvironment();
  std::vector<char*> argvPointers, envPointers;
  for (auto& a : arguments) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  for (auto& e : environment) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  termios raw{};
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  if (options.raw) {
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }

  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    ::login_tty(slave);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) ::signal(s, SIG_DFL);
    ::execvpe(argvPointers[0], argvPointers.data(), envPointers.data());
    std::perror("exec");
    ::_exit(127);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &answer, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyProgram::~PtyProgram() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    waitForEnd(milliseconds{5000});
  }
  if (master_ >= 0) ::close(master_);
  if (pidFd_ >= 0) ::close(pidFd_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtyProgram::send(std::string_view bytes) {
  if (master_ >= 0) writeAll(master_, bytes);
}

void PtyProgram::feed(const char* bytes, std::size_t length) {
  if (keyboardProtocol_) {
    // Answered before the emulator answers the position request after it.
    static constexpr std::string_view QUERY = "\x1b[?u";
    const std::string seen = unanswered_ + std::string(bytes, length);
    for (std::size_t at = seen.find(QUERY); at != std::string::npos; at = seen.find(QUERY, at + 1))
      writeAll(master_, "\x1b[?0u");
    unanswered_ = seen.substr(seen.size() - std::min(seen.size(), QUERY.size() - 1));
  }
  vterm_input_write(vterm_, bytes, length);
}

bool PtyProgram::read(milliseconds timeout) {
  if (eof_ || master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  bool got = false;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      feed(buffer, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return got;
    eof_ = true;  // EIO: the program's side has closed
    return got;
  }
}

bool PtyProgram::waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (eof_) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    read(std::min(left, milliseconds{50}));
  }
}

bool PtyProgram::waitForRow(int row, std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return rowText(row) == text; }, timeout);
}

void PtyProgram::settle(milliseconds quiet, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && read(quiet)) {
  }
}

std::optional<double> PtyProgram::timeEcho(std::string_view key, char echo, milliseconds timeout) {
  return timeUntilRead(key, [&](std::string_view bytes) { return bytes.find(echo) != std::string_view::npos; }, timeout);
}

std::optional<double> PtyProgram::timeUntil(std::string_view keys, const std::function<bool()>& shown,
                                            milliseconds timeout) {
  return timeUntilRead(keys, [&](std::string_view) { return shown(); }, timeout);
}

std::optional<double> PtyProgram::timeUntilRead(std::string_view keys,
                                                const std::function<bool(std::string_view)>& done,
                                                milliseconds timeout) {
  const auto sent = Clock::now();
  writeAll(master_, keys);
  const auto deadline = sent + timeout;
  char buffer[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    const auto arrived = Clock::now();
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      eof_ = true;
      return std::nullopt;
    }
    feed(buffer, static_cast<std::size_t>(n));
    if (done(std::string_view(buffer, static_cast<std::size_t>(n))))
      return std::chrono::duration<double, std::milli>(arrived - sent).count();
  }
}

char32_t PtyProgram::glyphAt(int row, int column) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) return U' ';
  return static_cast<char32_t>(cell.chars[0]);
}

std::string PtyProgram::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t glyph = glyphAt(row, column);
    text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Cursor PtyProgram::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string PtyProgram::dump() const {
  std::string all;
  for (int row = 1; row <= rows_; ++row) all += "  |" + rowText(row) + "\n";
  return all;
}

CpuUse PtyProgram::cpuUse() const {
  CpuUse use;
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command name, which is in brackets and may hold
  // spaces: state is field 3, utime 14 and stime 15.
  const auto close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    if (f.size() > 12) use.ticks = std::stoll(f[11]) + std::stoll(f[12]);
  }
  use.nanoseconds = sumOverThreads(pid_, "schedstat", [](std::istream& in) {
    long long ns = 0;
    in >> ns;
    return ns;
  });
  use.switches = sumOverThreads(pid_, "status", [](std::istream& in) {
    long long n = 0;
    for (std::string l; std::getline(in, l);)
      if (l.find("ctxt_switches:") != std::string::npos) n += std::stoll(l.substr(l.find(':') + 1));
    return n;
  });
  use.threads = static_cast<int>(sumOverThreads(pid_, "stat", [](std::istream&) { return 1LL; }));
  return use;
}

long PtyProgram::peakResidentKb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string l; std::getline(status, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

void PtyProgram::hangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::optional<Ending> PtyProgram::waitForEnd(milliseconds timeout) {
  if (ended_) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Keep reading so the program never blocks on a full terminal.
    if (pidFd_ >= 0) {
      pollfd p[2] = {{pidFd_, POLLIN, 0}, {master_, POLLIN, 0}};
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      ::poll(p, master_ >= 0 && !eof_ ? 2 : 1, static_cast<int>(std::max<long long>(left, 0)));
      if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read(milliseconds{0});
    } else {
      read(milliseconds{1});
    }
    Ending ending;
    const pid_t r = ::wait4(pid_, &ending.status, WNOHANG, &ending.usage);
    if (r == pid_) {
      ending.at = Clock::now();
      ended_ = true;
      return ending;
    }
    if (Clock::now() >= deadline) return std::nullopt;
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace bench
