// The real program in a real window: `krawls --window` on an X server of
// its own (Xvfb), keys typed through the window system by xdotool, the
// screen read back from the server, the window closed as a desktop closes
// it. Skipped only where Xvfb or xdotool is not installed.
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/picture_render.h"
#include "support/window_picture.h"
#include "window/console_font.h"
#include "window/window_icon.h"
#include "x_client.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The game's clock is libfaketime's, read from a file on every call, so the
// test can set it at the moment that matters: just before the key that
// sets up the board, however long the window took to come up.
class GameClock {
 public:
  explicit GameClock(std::string path) : path_(std::move(path)) { write("+0"); }
  ~GameClock() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

  // From now on the game reads `hh:mm:ss` and `fraction` on 2026-12-20.
  void setTo(int hours, int minutes, int seconds, double fraction) {
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 20;
    day.tm_hour = hours;
    day.tm_min = minutes;
    day.tm_sec = seconds;
    day.tm_isdst = -1;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double offset = static_cast<double>(std::mktime(&day)) + fraction - (now.tv_sec + now.tv_nsec / 1e9);
    char text[64];
    std::snprintf(text, sizeof text, "%+.3f", offset);
    write(text);
  }

 private:
  // Whole or not at all: the game may read the file at any moment.
  void write(const std::string& text) {
    const std::string next = path_ + ".next";
    if (std::FILE* f = std::fopen(next.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
      std::rename(next.c_str(), path_.c_str());
    }
  }

  std::string path_;
};

bool installed(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A child process, ended with SIGKILL if it is still there at the end.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& output = "/dev/null", int keepFd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    (void)keepFd;  // inherited as it is (not close-on-exec)
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) const {
    if (pid_ > 0 && !status_) kill(pid_, number);
  }
  // The exit status once it has ended within `limit`; nothing otherwise.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int status = 0;
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(10ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "LD_PRELOAD" || name == "ASAN_OPTIONS" || name.rfind("FAKETIME", 0) == 0 ||
        name.rfind("SDL_", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// An X server of the test's own, on a display number it picks itself.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             "1400x900x24", "-nolisten", "tcp", "-noreset"},
                    environmentWith({}), "/dev/null", fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
    if (!name_.empty()) connection_ = x_client::Connection::open(name_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  x_client::Connection* connection() const { return connection_.get(); }
  const std::string& name() const { return name_; }
  // The server gone at once, its clients' connections broken.
  void crash() {
    connection_.reset();
    if (server_) {
      server_->signal(SIGKILL);
      server_->waitForExit(10s);
    }
  }

 private:
  std::optional<Child> server_;
  std::string name_;
  std::unique_ptr<x_client::Connection> connection_;
};

// A display of its own in front of the test's X server: the first
// `allowed` connections go through to the server, later ones are refused
// (closed at once), as by a server with no room for another client.
class RationedDisplay {
 public:
  RationedDisplay(const std::string& server, int allowed) : allowed_(allowed) {
    serverPath_ = "/tmp/.X11-unix/X" + server.substr(1);
    for (int number = 7400; number < 7500 && listener_ < 0; ++number) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
        listener_ = fd;
        path_ = path;
        name_ = ":" + std::to_string(number);
      } else {
        close(fd);
      }
    }
    if (listener_ >= 0) acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~RationedDisplay() {
    stopping_.store(true);
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (auto& pump : pumps_) pump.join();
    for (int fd : open_) close(fd);
    if (listener_ >= 0) close(listener_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  RationedDisplay(const RationedDisplay&) = delete;
  RationedDisplay& operator=(const RationedDisplay&) = delete;

  const std::string& name() const { return name_; }
  int connections() const { return connections_.load(); }

 private:
  void acceptLoop() {
    while (!stopping_.load()) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      if (connections_.fetch_add(1) >= allowed_) {
        close(client);
        continue;
      }
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", serverPath_.c_str());
      if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(server);
        close(client);
        continue;
      }
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      open_.push_back(server);
      pumps_.emplace_back([client, server] { pump(client, server); });
      pumps_.emplace_back([client, server] { pump(server, client); });
    }
  }
  static void pump(int from, int to) {
    char buffer[65536];
    for (ssize_t got; (got = read(from, buffer, sizeof buffer)) > 0;) {
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
        if (n <= 0) return;
        sent += n;
      }
    }
    shutdown(to, SHUT_WR);
  }

  const int allowed_;
  std::string serverPath_, path_, name_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::thread> pumps_;
};

// The window's contents as cells, read from the server.
struct Screen {
  int columns = 0;
  std::vector<std::string> rows;
  std::function<std::optional<window_picture::SeenCell>(int, int)> cell;
  std::shared_ptr<std::vector<std::uint32_t>> pixels;
  kit::PictureLayout layout;

  bool shows(const std::string& text) const {
    for (const auto& row : rows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

Screen readScreen(x_client::Connection& x, unsigned long window, int columns, const window::GlyphSet& glyphs) {
  Screen screen;
  screen.columns = columns;
  const auto size = x.sizeOf(window);
  if (!size) return screen;
  screen.pixels = std::make_shared<std::vector<std::uint32_t>>(x.pixelsOf(window, *size));
  if (screen.pixels->empty()) return screen;
  screen.layout = kit::layoutPicture(size->width, size->height);
  const auto pixel = [pixels = screen.pixels, width = size->width](int x, int y) {
    return (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  };
  for (int row = 1; row <= kit::SCREEN_ROWS; ++row) {
    screen.rows.push_back(window_picture::readRow(pixel, screen.layout, columns, glyphs, row));
  }
  screen.cell = [pixel, layout = screen.layout, columns, &glyphs](int row, int column) {
    return window_picture::readCell(pixel, layout, columns, glyphs, row, column);
  };
  return screen;
}

// How many connections SDL's start of X makes (one for events, one for
// requests).
constexpr int CONNECTIONS_OF_ONE_START = 2;

class WindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (Debian's xvfb, xdotool)";
    server.emplace();
    ASSERT_NE(server->connection(), nullptr) << "Xvfb did not start";
  }

  // Types with xdotool into the window that has the focus.
  void xdotool(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    Child tool(argv, environmentWith({"DISPLAY=" + server->name()}));
    ASSERT_TRUE(tool.started());
    ASSERT_EQ(tool.waitForExit(10s), 0) << "xdotool " << words.front();
  }

  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return condition();
  }

  std::optional<XServer> server;
  const window::GlyphSet glyphs = window::loadConsoleGlyphs();
};

TEST_F(WindowOnX, TheRealWindowTakesTypedKeysShowsTheBoardAndClosesWithStatusZero) {
  std::vector<std::string> extra{"DISPLAY=" + server->name()};
  GameClock clock(::testing::TempDir() + "window_xvfb_clock");
#ifdef FAKETIME_LIBRARY
  // As in the terminal's end-to-end tests the set-up reads 09:41:27, here
  // from a clock set just before the name's Enter.
  extra.push_back(std::string("LD_PRELOAD=") + FAKETIME_LIBRARY);
  extra.push_back("FAKETIME_TIMESTAMP_FILE=" + clock.path());
  extra.push_back("FAKETIME_NO_CACHE=1");
  extra.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  // A sanitizer build must tolerate the preloaded library.
  const char* asan = std::getenv("ASAN_OPTIONS");
  extra.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
#endif
  const std::string log = ::testing::TempDir() + "window_xvfb_krawls.log";
  Child game({KRAWLS_BINARY, "--window", "--mute"}, environmentWith(extra), log);
  ASSERT_TRUE(game.started());

  x_client::Connection& x = *server->connection();
  std::optional<unsigned long> window;
  ASSERT_TRUE(waitFor([&] { return (window = x.findWindow("KRAWLS")).has_value(); })) << "no window called KRAWLS";

  Screen screen;
  const auto shown = [&](int columns, const std::string& text) {
    return waitFor([&] {
      screen = readScreen(x, *window, columns, glyphs);
      return screen.shows(text);
    });
  };
  ASSERT_TRUE(shown(80, "PRESS ANY KEY TO CONTINUE"));
  EXPECT_TRUE(screen.shows("DISTRIBUTED ON MERCURY BY"));

  // Without a window manager the focus follows the pointer: put it there.
  xdotool({"mousemove", "--window", std::to_string(*window), "100", "100"});
  xdotool({"key", "space"});
  ASSERT_TRUE(shown(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)"));
  xdotool({"type", "n"});  // a small n: the game has forced capitals
  ASSERT_TRUE(shown(40, "HOW MANY PLAYERS? (1 TO 4)"));
  xdotool({"type", "1"});
  ASSERT_TRUE(shown(40, "RIGHT? (Y OR N)"));
  xdotool({"type", "y"});
  ASSERT_TRUE(shown(40, "TYPE THE NAME FOR PLAYER  1"));
  xdotool({"type", "ann"});
  // Read rounded to the nearest second: 09:41:27 for the next 0.89 s.
  clock.setTo(9, 41, 26, 0.6);
  xdotool({"key", "Return"});
  ASSERT_TRUE(shown(40, "ANN, TYPE A KRAWL'S SYMBOL"));

  int krawlsSeen = 0;
  for (int row = 3; row <= 12; ++row) {
    for (int column = 5; column <= 19; ++column) {
      const auto cell = screen.cell(row, column);
      if (cell && cell->code >= 'A' && cell->code <= 'D' && cell->ink == 1) ++krawlsSeen;
    }
  }
  EXPECT_EQ(krawlsSeen, 4) << "the four krawls in blue";
#ifdef FAKETIME_LIBRARY
  const int krawls[4][2] = {{11, 6}, {10, 19}, {8, 19}, {9, 10}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(screen.cell(krawls[k][0], krawls[k][1]),
              (window_picture::SeenCell{static_cast<std::uint8_t>('A' + k), 1, 0}))
        << "krawl " << char('A' + k);
  }
#endif
  EXPECT_EQ(screen.rows[14].substr(14, 3), "ANN");

  // Alt+Enter is the window's own (full screen, where a window manager
  // grants it): no key for the game.
  xdotool({"key", "alt+Return"});
  // Made larger: the picture doubles, sharp, centred in the border.
  x.resize(*window, {1300, 830});
  ASSERT_TRUE(waitFor([&] {
    screen = readScreen(x, *window, 40, glyphs);
    return screen.layout.scale == 2 && screen.shows("ANN, TYPE A KRAWL'S SYMBOL");
  })) << "the picture at scale 2";
  EXPECT_EQ(screen.layout.left, 10);
  EXPECT_EQ(screen.layout.top, 15);
  EXPECT_EQ(screen.cell(11, 6), (window_picture::SeenCell{'A', 1, 0}));
  EXPECT_EQ(screen.rows[19].substr(0, 27), "ANN, TYPE A KRAWL'S SYMBOL ") << "nothing typed";

  // Closed as a desktop closes a window: the window manager's request.
  x.askToClose(*window);
  EXPECT_EQ(game.waitForExit(10s), 0);
}

// The check that a display exists and the window's own start are one: a
// server that takes the connections of one start and refuses any more
// gets the window, not an invisible game on SDL's off-screen driver.
TEST_F(WindowOnX, TheWindowOpensOnTheDisplayItCheckedNotOffScreen) {
  RationedDisplay display(server->name(), CONNECTIONS_OF_ONE_START);
  ASSERT_FALSE(display.name().empty()) << "no display number free for the test's own";
  Child game({KRAWLS_BINARY, "--window", "--mute"}, environmentWith({"DISPLAY=" + display.name()}));
  ASSERT_TRUE(game.started());
  x_client::Connection& x = *server->connection();
  std::optional<unsigned long> window;
  const bool shown = waitFor([&] { return (window = x.findWindow("KRAWLS")).has_value() || game.waitForExit(0ms); });
  if (const auto status = game.waitForExit(0ms)) {
    FAIL() << "ended with status " << *status << " after " << display.connections() << " connections";
  }
  ASSERT_TRUE(shown && window) << "no window after " << display.connections() << " connections";
  x.askToClose(*window);
  EXPECT_EQ(game.waitForExit(10s), 0);
}

// Alt+Enter to full screen and back, with a window manager that grants it
// and without one, where the window keeps its size: after each, the
// picture lies where the window's real size puts it, whole.
TEST_F(WindowOnX, AltEnterKeepsThePictureInTheWindowsRealSize) {
  struct {
    const char* name;
    bool windowManager;
  } const kCases[] = {{"without a window manager", false}, {"under openbox", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<Child> manager;
    if (c.windowManager) {
      if (!installed("openbox")) {
        std::printf("skipped %s: needs openbox (Debian's openbox)\n", c.name);
        continue;
      }
      manager.emplace(std::vector<std::string>{"openbox", "--config-file", "/dev/null"},
                      environmentWith({"DISPLAY=" + server->name()}));
      ASSERT_TRUE(waitFor([&] { return x_client::Connection::open(server->name())->hasWindowManager(); }))
          << "openbox did not start";
    }
    Child game({KRAWLS_BINARY, "--window", "--mute"}, environmentWith({"DISPLAY=" + server->name()}));
    ASSERT_TRUE(game.started());
    x_client::Connection& x = *server->connection();
    std::optional<unsigned long> window;
    ASSERT_TRUE(waitFor([&] { return (window = x.findWindow("KRAWLS")).has_value(); })) << "no window called KRAWLS";
    Screen screen;
    x_client::Connection::Size size;
    const auto shown = [&](int columns, const std::string& text) {
      return waitFor([&] {
        screen = readScreen(x, *window, columns, glyphs);
        size = x.sizeOf(*window).value_or(size);
        return screen.shows(text);
      });
    };
    ASSERT_TRUE(shown(80, "PRESS ANY KEY TO CONTINUE")) << "the title at the start";
    if (!c.windowManager) xdotool({"mousemove", "--window", std::to_string(*window), "100", "100"});
    xdotool({"key", "space"});
    ASSERT_TRUE(shown(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)")) << "the first question";
    const auto before = size;
    // Each answer typed after an Alt+Enter shows on a frame drawn after it.
    xdotool({"key", "alt+Return"});
    if (c.windowManager) {
      EXPECT_TRUE(waitFor([&] { return x.sizeOf(*window).value_or(before).width == 1400; })) << "not full screen";
    }
    xdotool({"type", "n"});
    EXPECT_TRUE(shown(40, "HOW MANY PLAYERS? (1 TO 4)"))
        << "the picture after Alt+Enter, in a window of " << size.width << " x " << size.height;
    xdotool({"key", "alt+Return"});
    if (c.windowManager) {
      EXPECT_TRUE(waitFor([&] { return x.sizeOf(*window).value_or(before).width == before.width; }))
          << "not back from full screen";
    }
    xdotool({"type", "1"});
    EXPECT_TRUE(shown(40, "RIGHT? (Y OR N)"))
        << "the picture after Alt+Enter again, in a window of " << size.width << " x " << size.height;
    x.askToClose(*window);
    EXPECT_EQ(game.waitForExit(10s), 0);
  }
}

// The icon the desktop shows for the window is the game's own, whole.
TEST_F(WindowOnX, TheWindowCarriesTheGamesIcon) {
  Child game({KRAWLS_BINARY, "--window", "--mute"}, environmentWith({"DISPLAY=" + server->name()}));
  ASSERT_TRUE(game.started());
  x_client::Connection& x = *server->connection();
  std::optional<unsigned long> window;
  ASSERT_TRUE(waitFor([&] { return (window = x.findWindow("KRAWLS")).has_value(); })) << "no window called KRAWLS";
  std::optional<x_client::Connection::Icon> icon;
  ASSERT_TRUE(waitFor([&] { return (icon = x.iconOf(*window)).has_value(); })) << "no icon";
  EXPECT_EQ(icon->width, 64);
  EXPECT_EQ(icon->height, 64);
  const window::WindowIcon& own = window::WINDOW_ICON;
  ASSERT_EQ(icon->width * icon->height, own.width * own.height);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < icon->pixels.size(); ++i) {
    const std::uint8_t* p = own.rgba + 4 * i;
    const std::uint32_t argb = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    differing += icon->pixels[i] != argb;
  }
  EXPECT_EQ(differing, 0u) << "pixels unlike the icon's";
  x.askToClose(*window);
  EXPECT_EQ(game.waitForExit(10s), 0);
}

// With no window manager to hold the window to its minimum size, a window
// made smaller than the picture grows back, and the picture stays whole.
TEST_F(WindowOnX, WithoutAWindowManagerAWindowMadeTooSmallGrowsBack) {
  struct {
    x_client::Connection::Size made;
    x_client::Connection::Size grown;
  } const kCases[] = {{{300, 200}, {640, 400}}, {{1000, 300}, {1000, 400}}, {{500, 900}, {640, 900}}};
  Child game({KRAWLS_BINARY, "--window", "--mute"}, environmentWith({"DISPLAY=" + server->name()}));
  ASSERT_TRUE(game.started());
  x_client::Connection& x = *server->connection();
  std::optional<unsigned long> window;
  ASSERT_TRUE(waitFor([&] { return (window = x.findWindow("KRAWLS")).has_value(); })) << "no window called KRAWLS";
  // The window is named before it takes its first size; a resize sent
  // before then is undone by it, however fast the game is.
  ASSERT_TRUE(waitFor([&] { return readScreen(x, *window, 80, glyphs).shows("PRESS ANY KEY TO CONTINUE"); }))
      << "the title";
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.made.width) + " x " + std::to_string(c.made.height));
    x.resize(*window, c.made);
    x_client::Connection::Size size;
    EXPECT_TRUE(waitFor([&] {
      size = x.sizeOf(*window).value_or(size);
      return size.width == c.grown.width && size.height == c.grown.height;
    })) << "the window is " << size.width << " x " << size.height;
    Screen screen;
    EXPECT_TRUE(waitFor([&] {
      screen = readScreen(x, *window, 80, glyphs);
      return screen.shows("PRESS ANY KEY TO CONTINUE") && screen.shows("DISTRIBUTED ON MERCURY BY");
    })) << "the title, whole";
  }
  x.askToClose(*window);
  EXPECT_EQ(game.waitForExit(10s), 0);
}

std::string fileText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    std::fclose(f);
  }
  return text;
}

// The display or the window taken away from under the game: it ends as the
// game ends, with one line of its own and status 1, not Xlib's messages.
TEST_F(WindowOnX, LosingTheDisplayOrTheWindowEndsTheGameWithOneLineOfItsOwn) {
  struct {
    const char* name;
    std::function<void(XServer&, unsigned long)> takeAway;
    std::string line;  // with the display's name for %
  } const kCases[] = {
      {"the X server gone", [](XServer& server, unsigned long) { server.crash(); },
       "krawls: the connection to the X display % was lost\n"},
      {"the window destroyed by another program",
       [](XServer& server, unsigned long window) { server.connection()->destroy(window); },
       "krawls: the window was destroyed by another program\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    XServer own;
    ASSERT_NE(own.connection(), nullptr) << "Xvfb did not start";
    const std::string log = ::testing::TempDir() + "window_xvfb_lost.log";
    Child game({KRAWLS_BINARY, "--window", "--mute"}, environmentWith({"DISPLAY=" + own.name()}), log);
    ASSERT_TRUE(game.started());
    std::optional<unsigned long> window;
    ASSERT_TRUE(waitFor([&] { return (window = own.connection()->findWindow("KRAWLS")).has_value(); }))
        << "no window called KRAWLS";
    ASSERT_TRUE(waitFor([&] {
      return readScreen(*own.connection(), *window, 80, glyphs).shows("PRESS ANY KEY TO CONTINUE");
    }));
    c.takeAway(own, *window);
    EXPECT_EQ(game.waitForExit(10s), 1);
    std::string line = c.line;
    if (const auto at = line.find('%'); at != std::string::npos) line.replace(at, 1, own.name());
    EXPECT_EQ(fileText(log), line);
  }
}

// Sound asked for with no driver that works: once the window is gone, one
// line on stderr says why there was no sound.
TEST_F(WindowOnX, SoundAskedForThatCannotBeHadIsExplainedOnceTheWindowIsGone) {
#ifndef FAKETIME_LIBRARY
  GTEST_SKIP() << "needs libfaketime, for a board whose moves are known";
#else
  GameClock clock(::testing::TempDir() + "window_xvfb_silent_clock");
  clock.setTo(9, 41, 26, 0.6);
  std::vector<std::string> extra{"DISPLAY=" + server->name(), "SDL_AUDIODRIVER=none-such",
                                 std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME_TIMESTAMP_FILE=" + clock.path(),
                                 "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
  const char* asan = std::getenv("ASAN_OPTIONS");
  extra.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  const std::string log = ::testing::TempDir() + "window_xvfb_silent.log";
  Child game({KRAWLS_BINARY, "--window", "--sound"}, environmentWith(extra), log);
  ASSERT_TRUE(game.started());
  x_client::Connection& x = *server->connection();
  std::optional<unsigned long> window;
  ASSERT_TRUE(waitFor([&] { return (window = x.findWindow("KRAWLS")).has_value(); })) << "no window called KRAWLS";
  Screen screen;
  const auto shown = [&](int columns, const std::string& text) {
    return waitFor([&] {
      screen = readScreen(x, *window, columns, glyphs);
      return screen.shows(text);
    });
  };
  ASSERT_TRUE(shown(80, "PRESS ANY KEY TO CONTINUE"));
  xdotool({"mousemove", "--window", std::to_string(*window), "100", "100"});
  xdotool({"key", "space"});
  ASSERT_TRUE(shown(40, "DO YOU WANT INSTRUCTIONS? (Y OR N)"));
  xdotool({"type", "n1y"});
  ASSERT_TRUE(shown(40, "TYPE THE NAME FOR PLAYER  1"));
  xdotool({"type", "ann"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(shown(40, "ANN, TYPE A KRAWL'S SYMBOL"));
  // Krawl A stands at row 11, column 6 on this clock's board: north of it
  // is ore up to the field's top row, a run of notes.
  ASSERT_EQ(screen.cell(11, 6), (window_picture::SeenCell{'A', 1, 0}));
  xdotool({"type", "a"});
  xdotool({"key", "Return"});
  xdotool({"type", "n"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(waitFor([&] {
    screen = readScreen(x, *window, 40, glyphs);
    return screen.cell(3, 6) == window_picture::SeenCell{'A', 1, 0};
  })) << "the run north";
  x.askToClose(*window);
  EXPECT_EQ(game.waitForExit(10s), 0);
  const std::string said = fileText(log);
  EXPECT_EQ(said.rfind("krawls: no sound: no audio driver would start (", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
#endif
}

// SDL2 that never returns from its loading, which the window needs on the
// game's own thread: SIGTERM still ends the game within its second, the
// window abandoned with the process.
TEST_F(WindowOnX, ALibraryStuckLoadingStillLetsSigtermEndTheGame) {
  Child game({KRAWLS_BINARY, "--window", "--sound"},
             environmentWith({"DISPLAY=" + server->name(), std::string("LD_LIBRARY_PATH=") + STANDIN_SDL_DIR,
                              "KRAWLS_STANDIN_SDL=hang-constructor"}));
  ASSERT_TRUE(game.started());
  EXPECT_FALSE(game.waitForExit(500ms)) << "ended before it was told to";
  game.signal(SIGTERM);
  EXPECT_EQ(game.waitForExit(1500ms), 128 + SIGTERM);
}

}  // namespace
