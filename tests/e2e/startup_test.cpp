// The first things a player meets: the title banner, and the refusal to
// run without a terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pty_session.h"
#include "support/pty_child.h"

namespace e2e {
namespace {

std::vector<int> repeated(int code, int times) { return std::vector<int>(static_cast<std::size_t>(times), code); }

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<int> codes(std::string_view text) { return std::vector<int>(text.begin(), text.end()); }

// A framed row: shade, vertical line, 35 cells of content, vertical line,
// shade, then the blank 40th column.
std::vector<int> framed(const std::vector<int>& content) {
  return concat({{176, 179}, content, {179, 176, 32}});
}

std::vector<int> slice(const std::vector<int>& row, int firstColumn, int lastColumn) {
  return std::vector<int>(row.begin() + firstColumn - 1, row.begin() + lastColumn);
}

TEST(Title, BannerFrameAndRequest) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(s.waitForText(22, "       PRESS ANY KEY TO CONTINUE"));

  const auto blankContent = framed(repeated(32, 35));
  EXPECT_EQ(concat({repeated(176, 39), {32}}), s.rowCodes(1));
  EXPECT_EQ(concat({{176, 218}, repeated(196, 35), {191, 176, 32}}), s.rowCodes(2));
  for (int row : {3, 6, 7, 14, 16, 18}) EXPECT_EQ(blankContent, s.rowCodes(row)) << "row " << row;
  EXPECT_EQ(framed(concat({repeated(32, 14), codes("KRAWLS"), repeated(32, 15)})), s.rowCodes(5));
  EXPECT_EQ(concat({{176, 192}, repeated(196, 35), {217, 176, 32}}), s.rowCodes(19));
  EXPECT_EQ(concat({repeated(176, 39), {32}}), s.rowCodes(20));

  // The credit rows keep the frame; the catalogue label starts 12 cells in
  // and ends 13 before the frame; the logo is drawn in blocks only.
  for (int row = 4; row <= 17; ++row) {
    const auto codesOfRow = s.rowCodes(row);
    EXPECT_EQ((std::vector<int>{176, 179}), slice(codesOfRow, 1, 2)) << "row " << row;
    EXPECT_EQ((std::vector<int>{179, 176, 32}), slice(codesOfRow, 38, 40)) << "row " << row;
  }
  const auto label = s.rowCodes(4);
  EXPECT_EQ(repeated(32, 12), slice(label, 3, 14));
  EXPECT_EQ(repeated(32, 13), slice(label, 25, 37));
  EXPECT_NE(32, label[15 - 1]);
  EXPECT_NE(32, label[24 - 1]);
  for (int row = 9; row <= 13; ++row)
    for (int code : slice(s.rowCodes(row), 3, 37))
      EXPECT_TRUE(code == 32 || code == 219 || code == 220) << "row " << row << " holds code " << code;

  for (int row : {21, 23}) EXPECT_EQ(repeated(32, 40), s.rowCodes(row)) << "row " << row;
  for (int row : {1, 5, 22})
    for (int column = 1; column <= 39; ++column) {
      EXPECT_EQ(7, s.textColourAt(row, column)) << row << "," << column;
      EXPECT_EQ(0, s.backgroundColourAt(row, column)) << row << "," << column;
    }
  EXPECT_FALSE(s.cursor().visible);
}

// Runs the game with standard input and output each a terminal or not, and
// collects what it writes.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string onTerminal;
};

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

Outcome runGame(bool inputIsTerminal, bool outputIsTerminal, const char* term) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  const support::ExecArgs game({KRAWLS_BINARY, "--mute"}, support::testEnvironment({std::string("TERM=") + term}));
  Outcome run;
  {
    support::PtyChild child([&] {
      // The terminal stays where the case has it; the rest are a pipe or
      // nothing.
      const int nothing = ::open("/dev/null", O_RDONLY);
      if (!inputIsTerminal) ::dup2(nothing, 0);
      if (!outputIsTerminal) ::dup2(outPipe[1], 1);
      ::dup2(errPipe[1], 2);
      for (int fd : {nothing, outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
      support::execProgram(game);
    });
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    run.err = drain(errPipe[0]);
    run.out = drain(outPipe[0]);
    while (child.read(std::chrono::milliseconds{0}, [&](std::string_view piece) { run.onTerminal.append(piece); })) {
    }
    run.status = child.reap(true).value_or(-1);
  }
  for (int fd : {outPipe[0], errPipe[0]}) ::close(fd);
  return run;
}

// Also a terminal that says it cannot place the cursor: the board would be
// a stream of escape sequences there.
TEST(NotATerminal, OneLineOnStandardErrorAndStatus2) {
  struct Case {
    bool inputIsTerminal;
    bool outputIsTerminal;
    const char* term;
  };
  static const Case kCases[] = {{false, true, "xterm-256color"},
                                {true, false, "xterm-256color"},
                                {false, false, "xterm-256color"},
                                {true, true, "dumb"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("input ") + (c.inputIsTerminal ? "terminal" : "/dev/null") + ", output " +
                 (c.outputIsTerminal ? "terminal" : "pipe") + ", TERM=" + c.term);
    Outcome run = runGame(c.inputIsTerminal, c.outputIsTerminal, c.term);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(2, WEXITSTATUS(run.status));
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.onTerminal);
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Started with standard error closed, the game opens its own descriptor for
// the terminal; it must not become descriptor 2, which the sound points at
// /dev/null while it probes for a device.
TEST(Startup, AClosedStandardErrorIsOpenedOnDevNullFirst) {
  SessionOptions options;
  options.closedDescriptors = {STDERR_FILENO};
  PtySession s(PtySession::krawls(), options);
  ASSERT_TRUE(s.waitForText(22, "       PRESS ANY KEY TO CONTINUE"));
  char target[256] = {};
  const std::string link = "/proc/" + std::to_string(s.pid()) + "/fd/2";
  const auto length = readlink(link.c_str(), target, sizeof target - 1);
  ASSERT_GT(length, 0) << "descriptor 2 is closed";
  EXPECT_EQ("/dev/null", std::string(target, static_cast<std::size_t>(length)));
  s.send(" ");
  EXPECT_TRUE(s.waitForText(7, "   DO YOU WANT INSTRUCTIONS? (Y OR N)"));
}

}  // namespace
}  // namespace e2e
