// The game on a Linux console, whose kernel keeps the lock keys (faked on
// the pseudo-terminal by a preloaded shim that keeps the flags in a file):
// Caps Lock on and Num Lock off once the game switches to capitals, Scroll
// Lock and the default states as found, and the player's flags back on
// every way out; a stop gives the player's back and a continue the game's
// as they were.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

constexpr int SCROLL = 0x01, NUM = 0x02, CAPS = 0x04;
// Num Lock on and Scroll Lock on, and Num Lock on by default.
constexpr int PLAYERS = 0x20 | NUM | SCROLL;
constexpr int GAMES = 0x20 | CAPS | SCROLL;

// A scratch file for the flags, removed with the test.
class LocksFile {
 public:
  explicit LocksFile(int flags) {
    char name[] = "/tmp/krawls-locks.XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    setConsoleLocks(path_, flags);
  }
  ~LocksFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  int flags() const { return consoleLocks(path_); }

 private:
  std::string path_;
};

struct WayOutCase {
  const char* name;
  int signal;         // the ending signal or the crash's; 0 for a break
  const char* fault;  // for the test build of the game, or nothing
  int exitStatus;
};

const WayOutCase kWayOutCases[] = {
    {"Term", SIGTERM, nullptr, 0},          {"Hup", SIGHUP, nullptr, 0},
    {"Int", SIGINT, nullptr, 0},            {"Quit", SIGQUIT, nullptr, 0},
    {"Break", 0, nullptr, 0},               {"FatalError", 0, "subscript:line=ZAP", 1},
    {"Segv", SIGSEGV, "segv:line=ZAP", 0},  {"Abort", SIGABRT, "abort:line=ZAP", 0},
};

void PrintTo(const WayOutCase& c, std::ostream* out) { *out << c.name; }

class ConsoleWayOut : public testing::TestWithParam<WayOutCase> {};

TEST_P(ConsoleWayOut, PutsThePlayersLocksBack) {
  const WayOutCase& c = GetParam();
  LocksFile locks(PLAYERS);
  SessionOptions options;
  options.consoleLocks = locks.path();
  std::vector<std::string> argv = PtySession::krawls();
  if (c.fault) {
    options.environment = {std::string("KRAWLS_FAULT=") + c.fault};
    argv = {KRAWLS_FAULTY_BINARY, "--mute"};
  }
  PtySession s(argv, options);
  ASSERT_TRUE(reach(s, Moment::LineInput, c.fault ? "ZAP" : "AB"));
  EXPECT_EQ(GAMES, locks.flags()) << "Caps Lock on, Num Lock off, Scroll Lock and the defaults as found";

  std::optional<int> status;
  if (c.fault) {
    s.send("\r");
    if (c.signal == 0) {
      ASSERT_TRUE(s.waitUntil([&] { return s.output().find("Hit any key") != std::string::npos; }));
      status = pressKeysUntilTheEnd(s);
    } else {
      status = s.waitForExit();
    }
  } else if (c.signal != 0) {
    s.signal(c.signal);
    status = s.waitForExit();
  } else {
    s.send("\x03");
    ASSERT_TRUE(s.waitForText(22, "Hit any key to return to system"));
    status = pressKeysUntilTheEnd(s);
  }
  ASSERT_TRUE(status) << s.dump();
  if (c.signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << s.describeStatus();
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << s.describeStatus();
  }
  EXPECT_EQ(PLAYERS, locks.flags());
  EXPECT_TRUE(terminalRestored(s));
}

INSTANTIATE_TEST_SUITE_P(Every, ConsoleWayOut, testing::ValuesIn(kWayOutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleLocks, AStopGivesThePlayersBackAndAContinueTheGamesAsLeft) {
  LocksFile locks(NUM);
  SessionOptions options;
  options.consoleLocks = locks.path();
  options.jobControl = true;
  PtySession s(PtySession::krawls(), options);
  ASSERT_TRUE(reach(s, Moment::LineInput));
  ASSERT_EQ(CAPS, locks.flags());
  setConsoleLocks(locks.path(), CAPS | NUM);  // the player presses Num Lock in the game

  s.signal(SIGTSTP);
  EXPECT_EQ(SIGTSTP, s.waitForStop()) << s.dump();
  EXPECT_EQ(NUM, locks.flags()) << "the player's, while stopped";
  setConsoleLocks(locks.path(), 0);  // ...and Num Lock again in the shell
  s.continueInForeground();
  ASSERT_TRUE(s.waitUntil([&] { return locks.flags() == (CAPS | NUM); }, DEFAULT_WAIT,
                          "the game's locks as it left them"));
  s.send(keysFor("B"));
  ASSERT_TRUE(s.waitForText(21, 17, "AB"));

  s.signal(SIGTERM);
  ASSERT_TRUE(s.waitForExit()) << s.dump();
  EXPECT_EQ(0, locks.flags()) << "the locks the player had last";
}

TEST(ConsoleLocks, TheConsolesCapitalsAreNotSwappedAgain) {
  // The kernel gives capitals with Caps Lock on: the game takes the letter
  // as it comes, and Shift's small letter stays small.
  LocksFile locks(0);
  SessionOptions options;
  options.consoleLocks = locks.path();
  PtySession s(PtySession::krawls(), options);
  ASSERT_TRUE(reach(s, Moment::LineInput, "AB"));
  s.send("C");  // with Caps Lock on, the console gives c
  ASSERT_TRUE(s.waitForText(21, 17, "ABc"));
}

}  // namespace
}  // namespace e2e
