/*
 * Runs code in a forked child whose standard streams are a pseudo-terminal, and keeps the other
 * end here for keys, output, resizing and hang-up. A caller builds ExecArgs before the fork, often
 * from testEnvironment, and has the child's callback pass it to execProgram. The parent's end is
 * non-blocking, so send and read wait in poll. The end of the output and the end of the process
 * are tracked apart: read or hangUp sets eof_, while reap alone fills status_, which running()
 * relies on.
 */
#include "support/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace support {

ExecArgs::ExecArgs(std::vector<std::string> argv, std::vector<std::string> environment)
    : argv_(std::move(argv)), environment_(std::move(environment)) {
  // The pointers lead into the strings held by this object, so it must outlive their use. Both
  // lists end with the null pointer that exec needs.
  for (auto& a : argv_) argvPointers_.push_back(a.data());
  argvPointers_.push_back(nullptr);
  for (auto& e : environment_) environmentPointers_.push_back(e.data());
  environmentPointers_.push_back(nullptr);
}

std::vector<std::string> testEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> entries;
  std::vector<std::string> order;
  // A later entry replaces the value but keeps the name's first place: TERM=xterm-256color
  // followed by an extra TERM=dumb leaves one entry, TERM=dumb.
  const auto put = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    if (!entries.count(name)) order.push_back(name);
    entries[name] = entry;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "NO_COLOR" || name == "COLUMNS" || name == "LINES" || name == "TMUX" ||
        name == "LANG" || name.rfind("LC_", 0) == 0 || name.rfind("FAKETIME", 0) == 0 || name == "LD_PRELOAD" ||
        name == "SSH_CONNECTION" || name.rfind("SDL_", 0) == 0 || name.rfind("KRAWLS_", 0) == 0)
      continue;
    put(entry);
  }
  put("TERM=xterm-256color");
  put("LC_ALL=C.UTF-8");
  for (const auto& entry : extra) put(entry);
  std::vector<std::string> result;
  for (const auto& name : order) result.push_back(entries[name]);
  return result;
}

void execProgram(const ExecArgs& program, const std::vector<int>& ignored) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals and the signal mask survive an exec, so the parent's settings would otherwise
  // reach the program. The `ignored` list comes last so that it wins over these defaults.
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(s, SIG_DFL);
  for (int s : ignored) ::signal(s, SIG_IGN);
  ::execvpe(program.argv()[0], program.argv(), program.environment());
  std::perror("exec");
  ::_exit(127);
}

PtyChild::PtyChild(const std::function<void()>& inChild, PtyChildOptions options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  if (options.raw) {
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  // Another child's program must not hold this terminal open: closing it
  // (hangUp) has to reach this child alone.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave, &original_);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    ::login_tty(slave);
    // Crashes and SIGQUIT are expected here: no core files.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    inChild();
    ::_exit(127);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyChild::~PtyChild() {
  // login_tty makes the child a session leader, so its group id equals its pid; the second kill
  // covers a child that has not got that far. Until reaped, the pid cannot pass to another
  // process.
  if (running()) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
}

termios PtyChild::modes() const {
  // After hangUp the query fails and the modes come back all zero.
  termios now{};
  ::tcgetattr(master_, &now);
  return now;
}

void PtyChild::send(std::string_view bytes) {
  while (master_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // An interrupted poll leaves revents at 0, so the loop simply tries the write again, as it
      // does after a second without room.
      pollfd room{master_, POLLOUT, 0};
      if (::poll(&room, 1, 1000) < 0 && errno != EINTR) return;
      if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // the child is gone
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

bool PtyChild::read(milliseconds timeout, const std::function<void(std::string_view)>& take) {
  if (eof_ || master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  bool got = false;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      got = true;
      // The view is into `buffer`, which the next pass overwrites, so `take` must copy what it
      // wants to keep.
      take(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return got;
    eof_ = true;  // EIO: every holder of the child's side has gone
    // The call that meets the end still returns true if it delivered output first.
    return got;
  }
}

void PtyChild::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::hangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  eof_ = true;
}

std::optional<int> PtyChild::reap(bool block) {
  // A child can be waited for only once, so later calls return the kept status.
  if (status_) return status_;
  int status = 0;
  pid_t r;
  do r = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage_);
  while (r < 0 && errno == EINTR);
  // With WNOHANG a living child gives 0, and status_ stays empty.
  if (r == pid_) {
    status_ = status;
    reapedAt_ = std::chrono::steady_clock::now();
  }
  return status_;
}

std::string PtyChild::describeStatus() const {
  if (!status_) return "still running";
  if (WIFEXITED(*status_)) return "exit status " + std::to_string(WEXITSTATUS(*status_));
  if (WIFSIGNALED(*status_)) return "killed by signal " + std::to_string(WTERMSIG(*status_));
  return "wait status " + std::to_string(*status_);
}

}  // namespace support
