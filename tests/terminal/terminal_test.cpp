// The terminal session in a real pseudo-terminal: the code under test runs
// in a child whose standard input and output are the pty; the test reads
// what it sends, types into it, signals it and looks at the line discipline
// from outside.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/program_end.h"
#include "support/pty_child.h"

namespace {

using console::KeyPress;
using namespace std::chrono_literals;

constexpr const char* ENTER_ALTERNATE = "\x1b[?1049h";
constexpr const char* LEAVE_ALTERNATE = "\x1b[?1049l";
constexpr const char* SHOW_CURSOR = "\x1b[?25h";
// xterm's metaSendsEscape, saved and set on the way in, put back on the
// way out.
constexpr std::string_view SET_META_ESCAPE = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view RESTORE_META_ESCAPE = "\x1b[?1036r";
// Only a guard against a hang: nothing here is measured.
constexpr auto PATIENCE = 10s;

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool isRaw(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0; }

// Each time the game set metaSendsEscape it put it back before setting it
// again, and last.
testing::AssertionResult metaEscapeSetAndRestored(const std::string& out) {
  std::size_t at = 0;
  int times = 0;
  for (;;) {
    const std::size_t set = out.find(SET_META_ESCAPE, at);
    if (set == std::string::npos) break;
    ++times;
    const std::size_t restored = out.find(RESTORE_META_ESCAPE, set);
    if (restored == std::string::npos) return testing::AssertionFailure() << "set " << times << " times, not put back";
    const std::size_t next = out.find(SET_META_ESCAPE, set + 1);
    if (next != std::string::npos && next < restored)
      return testing::AssertionFailure() << "set again before it was put back";
    at = restored;
  }
  if (times == 0) return testing::AssertionFailure() << "never set";
  return testing::AssertionSuccess();
}

// The child's side of two pipes to the test: notes it sends (that it is
// ready, or what differed when it fails) and the test's word to go on.
int notesToTest = -1;
int wordFromTest = -1;

// Child side: a line for the test to wait on or to show.
void tellTest(const std::string& note) {
  const std::string line = note + "\n";
  [[maybe_unused]] const auto written = write(notesToTest, line.data(), line.size());
}

// Child side: waits until the test says to go on.
void awaitTest() {
  char go = 0;
  while (read(wordFromTest, &go, 1) < 0 && errno == EINTR) {
  }
}

// A child on its own pty (support::PtyChild) running a body whose return
// value is its exit status. As a shell job, the body runs in a process
// group of its own in the foreground, under a small shell that mirrors how
// it ended: only such a group may stop on SIGTSTP (a session leader's
// group is orphaned).
class TerminalChild {
 public:
  explicit TerminalChild(const std::function<int()>& body, const std::function<void()>& beforeTerminal = {},
                         bool asShellJob = false) {
    int jobPipe[2] = {-1, -1};
    if (asShellJob && pipe(jobPipe) != 0) throw std::runtime_error("pipe failed");
    int notes[2] = {-1, -1}, word[2] = {-1, -1};
    if (pipe2(notes, O_CLOEXEC) != 0 || pipe2(word, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    child_.emplace([&] {
      setenv("TERM", "xterm-256color", 1);
      unsetenv("NO_COLOR");
      close(notes[0]);
      close(word[1]);
      notesToTest = notes[1];
      wordFromTest = word[0];
      if (asShellJob) runAsShell(jobPipe[1]);
      if (beforeTerminal) beforeTerminal();
      int status = 99;
      try {
        status = body();
      } catch (const std::exception& error) {
        tellTest(std::string("uncaught: ") + error.what());
        status = 98;
      } catch (...) {
        status = 98;
      }
      _exit(status);
    });
    close(notes[1]);
    close(word[0]);
    notes_ = notes[0];
    word_ = word[1];
    fcntl(notes_, F_SETFL, O_NONBLOCK);
    job_ = child_->pid();
    if (asShellJob) {
      close(jobPipe[1]);
      if (read(jobPipe[0], &job_, sizeof job_) != sizeof job_) job_ = child_->pid();
      close(jobPipe[0]);
    }
  }
  ~TerminalChild() {
    if (child_->running()) kill(job_, SIGKILL);
    child_.reset();
    close(notes_);
    close(word_);
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  // The process that runs the body.
  pid_t pid() const { return job_; }
  bool stopped() const { return jobStat().state == "T"; }
  // Sleeping in a system call of these (not running, not stopped).
  bool blockedIn(std::initializer_list<long> calls) const {
    std::ifstream syscall("/proc/" + std::to_string(job_) + "/syscall");
    long number = -1;
    if (!(syscall >> number)) return false;
    for (long call : calls)
      if (number == call) return jobStat().state == "S";
    return false;
  }
  // As a shell job: the shell takes the terminal (the job is then in the
  // background, as after bg), or hands it to the job (as fg does, before
  // it continues a stopped job).
  void shellTakesTerminal() { kill(child_->pid(), SIGUSR1); }
  void shellGivesTerminal() { kill(child_->pid(), SIGUSR2); }
  bool jobInFront() const { return jobStat().frontGroup == job_; }
  const std::string& output() const { return output_; }
  const termios& original() const { return child_->originalModes(); }
  termios modes() const { return child_->modes(); }

  // Whether reading the output answers cursor position requests (at once).
  void answerCursorRequests(bool on) { answersCursor_ = on; }

  void type(const std::string& bytes) { child_->send(bytes); }
  // The child may go on (awaitTest).
  void release() { [[maybe_unused]] const auto written = write(word_, "g", 1); }
  // Everything the child has told so far, for failure messages.
  std::string notes() {
    char buffer[512];
    for (ssize_t n; (n = read(notes_, buffer, sizeof buffer)) > 0;) notesText_.append(buffer, static_cast<std::size_t>(n));
    return notesText_.empty() ? std::string("(the child said nothing)") : "the child said: " + notesText_;
  }
  // Reads output until the child has told `note`.
  bool awaitNote(const std::string& note) {
    return pumpUntil([&] { return notes().find(note + "\n") != std::string::npos; });
  }

  // Reads output until `needle` appears at or after `from`; answers cursor
  // position requests as a terminal with narrow glyphs would.
  bool readUntil(const std::string& needle, std::size_t from = 0) {
    return pumpUntil([&] { return output_.find(needle, from) != std::string::npos; });
  }
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pump(20);
    }
    return true;
  }

  // Waits for the child to end and returns its wait status, or -1 when it
  // does not. With `reading` false its output is left unread, as by a
  // terminal that has stopped taking it.
  int wait(bool reading = true) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
      if (const auto status = child_->reap()) {
        // The terminal hands the child's last bytes over a moment after it
        // wrote them, later still on a busy machine.
        while (pump(50)) {
        }
        return *status;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      if (reading) {
        pump(20);
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
  }

  // Bytes typed that the child has not read yet, as its side counts them.
  int pendingInput() const {
    const int slave = open(ptsname(child_->master()), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    int count = -1;
    if (slave >= 0) ioctl(slave, FIONREAD, &count);
    close(slave);
    return count;
  }
  // Waits for `done` without reading the child's output.
  bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  void resize(int columns, int rows) { child_->resize(columns, rows); }
  void closeMaster() { child_->hangUp(); }

 private:
  struct JobStat {
    std::string state;
    pid_t frontGroup = -1;
  };
  JobStat jobStat() const {
    std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
    std::string pid, name, parent, group, session, tty;
    JobStat result;
    stat >> pid >> name >> result.state >> parent >> group >> session >> tty >> result.frontGroup;
    return result;
  }

  static inline pid_t shellJob = -1;
  static void takeTerminal(int) { tcsetpgrp(0, getpgrp()); }
  static void giveTerminal(int) { tcsetpgrp(0, shellJob); }

  // In the session leader: starts the job, returns in it; the leader itself
  // waits and then ends as the job did.
  static void runAsShell(int reportFd) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      while (tcgetpgrp(0) != getpgrp()) std::this_thread::sleep_for(1ms);
      close(reportFd);
      return;
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    shellJob = job;
    // A shell in the background may still hand the terminal on.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGUSR1, takeTerminal);
    signal(SIGUSR2, giveTerminal);
    [[maybe_unused]] const auto written = write(reportFd, &job, sizeof job);
    close(reportFd);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 97);
  }

  // Reads what comes within `milliseconds`; false when nothing did.
  bool pump(int milliseconds) {
    if (child_->master() < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      return false;
    }
    const bool got = child_->read(std::chrono::milliseconds(milliseconds), [this](std::string_view piece) {
      output_.append(piece);
      if (!answersCursor_) return;
      for (std::size_t at = output_.find("\x1b[6n", answered_); at != std::string::npos;
           at = output_.find("\x1b[6n", answered_)) {
        answered_ = at + 4;
        type("\x1b[2;2R");
      }
    });
    return got;
  }

  std::optional<support::PtyChild> child_;
  pid_t job_ = -1;
  int notes_ = -1;
  int word_ = -1;
  std::string notesText_;
  std::string output_;
  std::size_t answered_ = 0;
  bool answersCursor_ = true;
};

std::string describe(const KeyPress& key) {
  const char* kind = key.kind == KeyPress::Kind::Ordinary ? "ordinary" : key.kind == KeyPress::Kind::Extended ? "extended" : "break";
  return std::string(kind) + " " + std::to_string(key.code);
}

// Child side: the keys as expected, or a note naming the first that
// differed.
bool sameKeys(const std::vector<KeyPress>& got, const std::vector<KeyPress>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i >= got.size() || !(got[i] == expected[i])) {
      tellTest("key " + std::to_string(i + 1) + " is " + (i < got.size() ? describe(got[i]) : "missing") +
               ", expected " + describe(expected[i]));
      return false;
    }
  }
  return true;
}

// Child side: waits until `count` keys have come, or the program ends.
std::vector<KeyPress> waitForKeys(terminal::Terminal& terminal, std::size_t count) {
  std::vector<KeyPress> keys;
  while (keys.size() < count) {
    while (auto key = terminal.takeKey()) keys.push_back(*key);
    if (keys.size() < count) terminal.waitForEvent();
  }
  return keys;
}

// Child side: waits forever; the program ends only by a ProgramEnd.
[[noreturn]] int waitUntilEnded(terminal::Terminal& terminal, int expectStatus, int expectSignal) {
  try {
    for (;;) {
      while (terminal.takeKey()) {
      }
      terminal.waitForEvent();
    }
  } catch (const console::ProgramEnd& end) {
    const bool expected = end.status == expectStatus && (expectSignal < 0 || end.signal == expectSignal);
    terminal.finish(end.signal);
    if (!expected) {
      tellTest("ended with status " + std::to_string(end.status) + " and signal " + std::to_string(end.signal) +
               ", expected status " + std::to_string(expectStatus) + " and signal " + std::to_string(expectSignal));
    }
    _exit(expected ? 0 : 3);
  }
}

TEST(Terminal, TakesTheTerminalAndGivesItBackAsFound) {
  TerminalChild child([] {
    termios before{};
    tcgetattr(0, &before);
    terminal::Terminal terminal;
    termios during{};
    tcgetattr(0, &during);
    if (!isRaw(during)) {
      tellTest("the terminal is not raw while the game has it");
      return 1;
    }
    terminal.finish(0);
    termios after{};
    tcgetattr(0, &after);
    if (sameModes(before, after)) return 0;
    tellTest("the terminal's modes differ after finish");
    return 2;
  });
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << child.notes();
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
  const auto& out = child.output();
  const auto entered = out.find(ENTER_ALTERNATE);
  const auto left = out.rfind(LEAVE_ALTERNATE);
  ASSERT_NE(entered, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(entered, left);
  EXPECT_NE(out.find(SHOW_CURSOR, entered), std::string::npos);
  EXPECT_TRUE(metaEscapeSetAndRestored(out));
}

TEST(Terminal, AKeyboardProtocolAnswerLaterThanTheProbeWaitsStillCountsBeforeCapitals) {
  // The terminal answers only after the probe has given up waiting, as one
  // just started may: the protocol is still taken, so the capitals forced
  // after the title's key are exact (an unshifted a is A, and no letter is
  // swapped by the keyboard).
  TerminalChild child([] {
    terminal::Terminal terminal;
    waitForKeys(terminal, 1);
    const bool exact = terminal.forceCapitals();
    tellTest("forced");
    const bool same = sameKeys(waitForKeys(terminal, 1), {{KeyPress::Kind::Ordinary, 'A'}});
    terminal.finish(0);
    if (!exact) tellTest("the capitals are the keyboard's swap");
    return exact && same ? 0 : 1;
  });
  child.answerCursorRequests(false);
  ASSERT_TRUE(child.readUntil("\x1b[2;1H\x1b[2K\x1b[H")) << "the probe did not give up";
  child.type("\x1b[?0u\x1b[2;2R");
  ASSERT_TRUE(child.readUntil("\x1b[>25u")) << "no push after the late answer";
  child.type("\x1b[32u");
  ASSERT_TRUE(child.awaitNote("forced"));
  child.type("\x1b[97u");
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << child.notes();
  EXPECT_NE(child.output().find("\x1b[<u\x1b[0m"), std::string::npos) << "popped first on the way out";
}

TEST(Terminal, TypedBytesBecomeKeysInOrder) {
  // Typed while the child is busy, in pieces: nothing lost, nothing
  // reordered, and the trailing lone Esc is the Esc key.
  TerminalChild child([] {
    terminal::Terminal terminal;
    // Busy until the test has typed everything.
    awaitTest();
    const std::vector<KeyPress> expected = {{KeyPress::Kind::Ordinary, 'a'},  {KeyPress::Kind::Extended, 72},
                                            {KeyPress::Kind::Ordinary, 3},    {KeyPress::Kind::Ordinary, 8},
                                            {KeyPress::Kind::Ordinary, 130},  {KeyPress::Kind::Extended, 115},
                                            {KeyPress::Kind::Ordinary, 13},   {KeyPress::Kind::Ordinary, 27}};
    const bool same = sameKeys(waitForKeys(terminal, expected.size()), expected);
    terminal.finish(0);
    return same ? 0 : 1;
  });
  ASSERT_TRUE(child.readUntil(ENTER_ALTERNATE));
  child.type("a\x1b[A");
  child.type("\x03\x7f\xc3");
  child.type("\xa9\x1b[1;5D\r");
  child.type("\x1b");
  child.release();
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << child.notes();
}

TEST(Terminal, EnterTypedBeforeTheTakeOverIsStillEnter) {
  // Typed while the terminal is still cooked, Enter becomes a line feed
  // (ICRNL); a line feed typed once the terminal is raw is Ctrl+J.
  struct Case {
    const char* name;
    bool icrnl;         // in the modes the game finds
    const char* ahead;  // typed before the game takes the terminal
    const char* after;  // typed once it has
    std::vector<KeyPress> keys;
  };
  const KeyPress enter{KeyPress::Kind::Ordinary, 13}, ctrlJ{KeyPress::Kind::Ordinary, 10};
  const KeyPress a{KeyPress::Kind::Ordinary, 'a'}, n{KeyPress::Kind::Ordinary, 'n'};
  const Case kCases[] = {
      {"Enter typed ahead", true, "ann\r", "", {a, n, n, enter}},
      {"Ctrl+J typed ahead, which cannot be told from Enter", true, "a\n", "", {a, enter}},
      {"found without ICRNL", false, "a\n", "", {a, ctrlJ}},
      {"typed once raw", true, "a\r", "\n\r", {a, enter, ctrlJ, enter}},
  };
  for (const Case& c : kCases) {
    TerminalChild child([&c] {
      tellTest("cooked");
      awaitTest();
      terminal::Terminal terminal;
      const bool same = sameKeys(waitForKeys(terminal, c.keys.size()), c.keys);
      terminal.finish(0);
      return same ? 0 : 1;
    }, [&c] {
      termios modes{};
      tcgetattr(0, &modes);
      if (c.icrnl) modes.c_iflag |= ICRNL; else modes.c_iflag &= ~ICRNL;
      tcsetattr(0, TCSANOW, &modes);
    });
    ASSERT_TRUE(child.awaitNote("cooked")) << c.name;
    child.type(c.ahead);
    // A whole line, waiting in the terminal before the game takes it.
    ASSERT_TRUE(child.pumpUntil([&] { return child.pendingInput() == static_cast<int>(std::strlen(c.ahead)); }))
        << c.name << ": " << child.pendingInput();
    child.release();
    if (*c.after != '\0') {
      ASSERT_TRUE(child.readUntil(ENTER_ALTERNATE)) << c.name;
      child.type(c.after);
    }
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << c.name << " status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << "; " << child.notes();
  }
}

TEST(Terminal, KeysTheGameNeverReadDoNotReachTheShell) {
  TerminalChild child([] {
    terminal::Terminal terminal;
    tellTest("started");
    awaitTest();
    terminal.finish(0);
    // Read as the shell would, a byte at a time.
    termios raw{};
    tcgetattr(0, &raw);
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    char left = 0;
    if (read(0, &left, 1) != 1) return 0;
    tellTest(std::string("the shell would read '") + left + "'");
    return 1;
  });
  // Typed once the game has finished starting up and before it reads again.
  ASSERT_TRUE(child.awaitNote("started"));
  child.type("rm -rf somewhere\r");
  // The typed bytes are in the terminal before the game goes on.
  ASSERT_TRUE(child.pumpUntil([&] { return child.pendingInput() == 17; })) << child.pendingInput();
  child.release();
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "typed-ahead bytes were left for the shell; " << child.notes();
}

TEST(Terminal, EndingSignalsUnwindRestoreAndEndByTheSignal) {
  // Every signal whose default action ends the process, but the crashes.
  const int kSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,  SIGPIPE,  SIGXCPU,
                          SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (int signal : kSignals) {
    TerminalChild child([signal] {
      terminal::Terminal terminal;
      return waitUntilEnded(terminal, 128 + signal, signal);
    });
    ASSERT_TRUE(child.readUntil(ENTER_ALTERNATE)) << strsignal(signal);
    kill(child.pid(), signal);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(sameModes(child.modes(), child.original())) << strsignal(signal);
    EXPECT_NE(child.output().find(LEAVE_ALTERNATE), std::string::npos) << strsignal(signal);
    EXPECT_TRUE(metaEscapeSetAndRestored(child.output())) << strsignal(signal);
  }
}

TEST(Terminal, CrashesRestoreTheTerminalAndStillCrash) {
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    TerminalChild child([signal] {
      terminal::Terminal terminal;
      terminal.pause(50);
      raise(signal);
      return 0;
    });
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(sameModes(child.modes(), child.original())) << strsignal(signal);
    EXPECT_NE(child.output().find(LEAVE_ALTERNATE), std::string::npos) << strsignal(signal);
    EXPECT_TRUE(metaEscapeSetAndRestored(child.output())) << strsignal(signal);
  }
}

TEST(Terminal, SignalsBlockedByTheParentAreHeard) {
  TerminalChild child([] {
    terminal::Terminal terminal;
    return waitUntilEnded(terminal, 128 + SIGTERM, SIGTERM);
  }, [] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGWINCH);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
  });
  ASSERT_TRUE(child.readUntil(ENTER_ALTERNATE));
  const std::size_t drawn = child.output().size();
  child.resize(60, 30);
  EXPECT_TRUE(child.readUntil("\x1b[", drawn)) << "no redraw after the resize";
  kill(child.pid(), SIGTERM);
  const int status = child.wait();
  ASSERT_NE(status, -1) << "still running";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
}

TEST(Terminal, AStackOverflowStillRestores) {
  TerminalChild child([] {
    terminal::Terminal terminal;
    // Recursion the optimiser cannot remove, until the stack runs out.
    std::function<int(int)> deeper = [&](int n) {
      volatile char pad[1024];
      pad[0] = static_cast<char>(n);
      return deeper(n + 1) + pad[0];
    };
    return deeper(0);
  });
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
}

TEST(Terminal, AClosedTerminalEndsTheProgramAtOnce) {
  struct Case {
    const char* name;
    bool ignoreHangup;  // then only the failing read tells
    int signal;         // expected in the ProgramEnd, -1 for either
  };
  const Case kCases[] = {{"hangup signal", false, -1}, {"read fails", true, 0}};
  for (const auto& c : kCases) {
    TerminalChild child([&c] {
      terminal::Terminal terminal;
      return waitUntilEnded(terminal, 129, c.signal);
    }, [&c] {
      if (c.ignoreHangup) signal(SIGHUP, SIG_IGN);
    });
    ASSERT_TRUE(child.readUntil(ENTER_ALTERNATE)) << c.name;
    child.closeMaster();
    const int status = child.wait();
    ASSERT_NE(status, -1) << c.name << ": still running";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << "; " << child.notes();
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP && !c.ignoreHangup) << c.name << " " << status;
    }
  }
}

TEST(Terminal, WakeEndsAWaitFromAnotherThreadOrTheNextOne) {
  TerminalChild child([] {
    terminal::Terminal terminal;
    terminal.wake();
    terminal.waitForEvent();  // returns at once: the wake came first
    // Woken once the wait sleeps in poll, so the wake ends a wait in
    // progress rather than the next one.
    const pid_t waiting = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread waker([&terminal, waiting] {
      const std::string call = "/proc/self/task/" + std::to_string(waiting) + "/syscall";
      for (;;) {
        std::ifstream in(call);
        long number = -1;
        if (in >> number && (number == SYS_poll || number == SYS_ppoll)) break;
        std::this_thread::yield();
      }
      terminal.wake();
    });
    terminal.waitForEvent();
    waker.join();
    const bool noKey = !terminal.takeKey().has_value();
    terminal.finish(0);
    if (!noKey) tellTest("a key came out of a wait that only a wake-up ended");
    return noKey ? 0 : 1;
  });
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << child.notes();
}

// A game that shows K and waits until SIGTERM ends it.
int showKUntilTerminated() {
  terminal::Terminal terminal;
  terminal.display().putCell(1, 1, {'K', 7});
  return waitUntilEnded(terminal, 128 + SIGTERM, SIGTERM);
}

// Ends the child with SIGTERM: it must end by that signal with the pty's
// modes as they were before it started.
void expectEndedBySigtermRestored(TerminalChild& child) {
  kill(child.pid(), SIGTERM);
  const int status = child.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
}

TEST(Terminal, ResizeRedrawsAtOnce) {
  TerminalChild child(showKUntilTerminated);
  ASSERT_TRUE(child.readUntil("K"));
  const std::size_t drawn = child.output().size();
  child.resize(80, 30);
  EXPECT_TRUE(child.readUntil("K", drawn)) << "no redraw after the resize";
  expectEndedBySigtermRestored(child);
}

TEST(Terminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  TerminalChild child(showKUntilTerminated, {}, true);
  ASSERT_TRUE(child.readUntil("K"));
  kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.pumpUntil([&] { return child.stopped(); }));
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
  ASSERT_TRUE(child.readUntil(LEAVE_ALTERNATE));
  const std::size_t left = child.output().rfind(LEAVE_ALTERNATE);

  kill(child.pid(), SIGCONT);
  // Back in raw mode on the alternate screen, with the whole screen drawn
  // again (the terminal's contents were the shell's meanwhile).
  EXPECT_TRUE(child.readUntil(ENTER_ALTERNATE, left));
  EXPECT_TRUE(child.readUntil("K", left));
  EXPECT_TRUE(child.pumpUntil([&] { return isRaw(child.modes()); }));

  expectEndedBySigtermRestored(child);
  EXPECT_TRUE(metaEscapeSetAndRestored(child.output()));
}

TEST(Terminal, ContinuedInTheBackgroundStopsAgainUntilBroughtToTheFront) {
  // A shell's fg continues a job only if it is stopped: one that kept
  // running in the background after bg would never get the terminal back.
  TerminalChild child(showKUntilTerminated, {}, true);
  ASSERT_TRUE(child.readUntil("K"));
  kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.pumpUntil([&] { return child.stopped(); }));

  child.shellTakesTerminal();
  ASSERT_TRUE(child.pumpUntil([&] { return !child.jobInFront(); }));
  kill(child.pid(), SIGCONT);
  EXPECT_TRUE(child.pumpUntil([&] { return child.stopped(); })) << "still running in the background";
  EXPECT_TRUE(sameModes(child.modes(), child.original()));
  const std::size_t left = child.output().size();

  child.shellGivesTerminal();
  ASSERT_TRUE(child.pumpUntil([&] { return child.jobInFront(); }));
  kill(child.pid(), SIGCONT);
  EXPECT_TRUE(child.readUntil(ENTER_ALTERNATE, left));
  EXPECT_TRUE(child.readUntil("K", left));
  EXPECT_TRUE(child.pumpUntil([&] { return isRaw(child.modes()); }));

  expectEndedBySigtermRestored(child);
}

TEST(Terminal, StoppedUncatchablyAndContinuedInTheBackgroundComesBackWithOneFg) {
  // kill -STOP leaves the terminal to the shell with the game still holding
  // it; a bare kill -CONT then finds the game in the background, where
  // giving the terminal back is itself stopped until fg. That one fg must
  // bring the game back, not stop it once more.
  TerminalChild child(showKUntilTerminated, {}, true);
  ASSERT_TRUE(child.readUntil("K"));
  kill(child.pid(), SIGSTOP);
  ASSERT_TRUE(child.pumpUntil([&] { return child.stopped(); }));

  child.shellTakesTerminal();
  ASSERT_TRUE(child.pumpUntil([&] { return !child.jobInFront(); }));
  kill(child.pid(), SIGCONT);
  EXPECT_TRUE(child.pumpUntil([&] { return child.stopped(); })) << "still running in the background";
  const std::size_t before = child.output().size();

  child.shellGivesTerminal();
  ASSERT_TRUE(child.pumpUntil([&] { return child.jobInFront(); }));
  kill(child.pid(), SIGCONT);
  EXPECT_TRUE(child.readUntil(ENTER_ALTERNATE, before)) << "stopped again after fg";
  EXPECT_TRUE(child.readUntil("K", before));
  EXPECT_TRUE(child.pumpUntil([&] { return isRaw(child.modes()); }));

  expectEndedBySigtermRestored(child);
}

TEST(Terminal, EndingSignalsEndTheProgramWhileTheTerminalTakesNoOutput) {
  // A terminal that has stopped reading (a stalled connection) must not
  // keep the program from ending when it is told to: neither through the
  // terminal opened anew, nor through standard output where the game may
  // not open it (run as a user who does not own it), whose writes block.
  struct Case {
    const char* name;
    terminal::Terminal::OutputOpener openOutput;
  };
  const Case kCases[] = {
      {"opened anew", terminal::Terminal::openOutput},
      {"standard output", [] { return static_cast<int>(STDOUT_FILENO); }},
  };
  for (const Case& c : kCases) {
    for (int signal : {SIGTERM, SIGHUP}) {
      const std::string what = std::string(c.name) + ", " + strsignal(signal);
      TerminalChild child([&c] {
        terminal::Terminal terminal(nullptr, c.openOutput);
        try {
          for (std::uint8_t code = 0;; ++code) {
            for (int row = 1; row <= 25; ++row) {
              for (int column = 1; column <= 40; ++column) terminal.display().putCell(row, column, {code, 7});
            }
            terminal.pause(0);
          }
        } catch (const console::ProgramEnd& end) {
          // The shell after the game shares standard output's open file.
          if ((fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) != 0) {
            tellTest("standard output was made non-blocking");
            return 2;
          }
          // Whatever room the terminal had left is taken, so no byte more
          // fits behind the frames.
          const int output = open(ttyname(1), O_WRONLY | O_NONBLOCK);
          while (write(output, "x", 1) == 1) {
          }
          close(output);
          terminal.finish(end.signal);
        }
        return 1;
      });
      ASSERT_TRUE(child.readUntil(ENTER_ALTERNATE)) << what;
      // The probe's question answered now: its wait is no wait for room, and
      // an answer typed after the end would be echoed behind the way back.
      ASSERT_TRUE(child.readUntil("\x1b[6n")) << what;
      // The pty is full once the game sleeps waiting for room.
      ASSERT_TRUE(child.waitUntil([&] { return child.blockedIn({SYS_write, SYS_poll, SYS_ppoll}); }))
          << what << ": never waited for room";
      kill(child.pid(), signal);
      const int status = child.wait(false);
      ASSERT_NE(status, -1) << what << ": still running";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what << " status " << status << "; "
                                                                     << child.notes();
      EXPECT_TRUE(sameModes(child.modes(), child.original())) << what;
      // The frames it never took are thrown away, so the way back reached it
      // whole, last.
      EXPECT_TRUE(child.output().ends_with(LEAVE_ALTERNATE)) << what;
    }
  }
}

// Child side: says "busy" and keeps the game busy (a krawl's run, say: it
// pauses, reading keys into the queue) until the test has typed everything.
void busyUntilReleased(terminal::Terminal& terminal) {
  tellTest("busy");
  for (;;) {
    pollfd word{wordFromTest, POLLIN, 0};
    if (poll(&word, 1, 0) == 1) break;
    terminal.pause(20);
  }
  // What the terminal still held when the test said so.
  terminal.pause(100);
}

TEST(Terminal, KeysTypedWhileTheGameIsBusyFillABoundedQueueAndTheRestRing) {
  constexpr std::size_t TYPED = 20000;
  TerminalChild child([] {
    terminal::Terminal terminal;
    busyUntilReleased(terminal);
    std::size_t kept = 0;
    while (terminal.takeKey()) ++kept;
    tellTest("kept " + std::to_string(kept));
    terminal.finish(0);
    return kept == terminal::Terminal::KEY_QUEUE_CAPACITY ? 0 : 1;
  });
  ASSERT_TRUE(child.awaitNote("busy")) << child.notes();
  const std::size_t before = child.output().size();
  child.type(std::string(TYPED, 'a'));
  child.release();
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.notes();
  EXPECT_NE(child.output().find('\a', before), std::string::npos) << "no bell for the dropped keys";
}

TEST(Terminal, TheScreenKeepsComingWhileTypedAheadKeysAreWorkedThrough) {
  // The game takes a paste's keys one after another without waiting; each
  // changes a cell. The frames must follow, not come once at the end.
  static const char* const kGlyphs[] = {"☺", "☻", "♥", "♦", "♣", "♠"};
  TerminalChild child([] {
    terminal::Terminal terminal;
    busyUntilReleased(terminal);
    int taken = 0;
    while (terminal.takeKey()) {
      terminal.display().putCell(1, 1, {static_cast<std::uint8_t>(1 + taken++ % 6), 7});
      // Some work a key, as the line editor's.
      const auto until = std::chrono::steady_clock::now() + 100us;
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    terminal.pause(0);
    terminal.finish(0);
    return taken == 4000 ? 0 : 1;
  }, [] { setenv("LC_ALL", "C.UTF-8", 1); });
  ASSERT_TRUE(child.awaitNote("busy")) << child.notes();
  const std::size_t before = child.output().size();
  child.type(std::string(4000, 'a'));
  child.release();
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  int shown = 0;
  for (const char* glyph : kGlyphs) shown += child.output().find(glyph, before) != std::string::npos ? 1 : 0;
  EXPECT_GE(shown, 3) << "frames sent while 4000 keys took 0.4 s";
}

TEST(Terminal, ColoursFollowTerminfo) {
  struct Case {
    const char* term;
    bool colours;
  };
  const Case kCases[] = {{"vt100", false}, {"xterm", true}, {"xterm-256color", true}};
  for (const Case& c : kCases) {
    TerminalChild child([] {
      terminal::Terminal terminal;
      // Q: no letter of an escape sequence here.
      terminal.display().putCell(1, 1, {'Q', 0x1e});
      waitForKeys(terminal, 1);
      terminal.finish(0);
      return 0;
    }, [&c] { setenv("TERM", c.term, 1); });
    ASSERT_TRUE(child.readUntil("Q")) << c.term;
    child.type("x");
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.term << " status " << status;
    // Any SGR but the plain reset sets a colour here.
    bool coloured = false;
    const std::string& out = child.output();
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
      const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      if (end != std::string::npos && out[end] == 'm' && out.substr(at + 2, end - at - 2) != "0") coloured = true;
    }
    EXPECT_EQ(coloured, c.colours) << c.term;
  }
}

TEST(Terminal, ALocaleWithoutUtf8GetsNoByteAnEightBitTerminalActsOn) {
  struct Case {
    const char* locale;
    bool utf8;
  };
  const Case kCases[] = {{"C", false}, {"C.UTF-8", true}};
  for (const Case& c : kCases) {
    TerminalChild child([] {
      terminal::Terminal terminal;
      // A line, the ore square, a block: UTF-8 would send 0x80-0x9F bytes.
      terminal.display().putCell(1, 1, {196, 7});
      terminal.display().putCell(1, 2, {254, 7});
      terminal.display().putCell(1, 3, {220, 7});
      terminal.display().putCell(1, 4, {'Q', 7});
      waitForKeys(terminal, 1);
      terminal.finish(0);
      return 0;
    }, [&c] {
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", c.locale, 1);
    });
    ASSERT_TRUE(child.readUntil("Q")) << c.locale;
    child.type("x");
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.locale << " status " << status;
    const std::string& out = child.output();
    const bool eightBit = std::any_of(out.begin(), out.end(), [](char b) { return (b & 0x80) != 0; });
    EXPECT_EQ(eightBit, c.utf8) << c.locale;
    if (!c.utf8) {
      EXPECT_NE(out.find("\x1b(0q"), std::string::npos) << "the line from the alternate set";
      // The shell gets the ordinary set back.
      EXPECT_LT(out.rfind("\x1b(0"), out.rfind("\x1b(B")) << testing::PrintToString(out);
    }
  }
}

TEST(Terminal, StopAndContinueOnATerminalThatDoesNotControlUs) {
  // Started under setsid with the terminal as its standard streams: the
  // terminal cannot say who is in front, and it has not gone away.
  for (int sent : {SIGTSTP, SIGCONT}) {
    TerminalChild child(showKUntilTerminated, [] {
      signal(SIGHUP, SIG_IGN);
      ioctl(0, TIOCNOTTY);
      signal(SIGHUP, SIG_DFL);
    });
    ASSERT_TRUE(child.readUntil("K")) << strsignal(sent);
    const std::size_t drawn = child.output().size();
    kill(child.pid(), sent);
    // Taken again and drawn anew, not ended as gone.
    EXPECT_TRUE(child.readUntil("K", drawn)) << strsignal(sent);
    expectEndedBySigtermRestored(child);
  }
}

}  // namespace
