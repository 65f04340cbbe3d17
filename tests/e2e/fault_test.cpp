// The ways out that the game itself never takes, caused on purpose by the
// test build of the game (tests/fault): a fatal error is reported on the
// screen, waits for a key and ends with status 1; another exception ends
// with status 1 at once; the program's own broken contract (an internal
// error) with status 70 and a report naming the call; a crash ends by its
// signal. Each leaves the
// terminal as it was found, and a report is repeated on the main screen.
#include <signal.h>
#include <sys/wait.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

struct FaultCase {
  const char* name;
  const char* fault;   // KRAWLS_FAULT for the test build
  Moment moment;
  int exitStatus;      // when it ends by exit
  int signal;          // when it ends by a signal instead
  const char* report;  // shown on the game's screen, then on the main screen
  const char* mainScreenReport = nullptr;  // shown only on the main screen
};

const FaultCase kFaultCases[] = {
    {"FatalErrorAfterTheTitle", "subscript:title", Moment::Title, 1, 0, "Subscript out of range in krawl"},
    {"FatalErrorInALine", "subscript:line=ZAP", Moment::LineInput, 1, 0, "Subscript out of range in krawl"},
    {"ExceptionInALine", "range:line=ZAP", Moment::LineInput, 1, 0, nullptr},
    {"SegvInALine", "segv:line=ZAP", Moment::LineInput, 0, SIGSEGV, nullptr},
    {"StackOverflowInALine", "stack:line=ZAP", Moment::LineInput, 0, SIGSEGV, nullptr},
    {"AbortInALine", "abort:line=ZAP", Moment::LineInput, 0, SIGABRT, nullptr},
    {"InternalErrorInALine", "display:line=ZAP", Moment::LineInput, 70, 0, nullptr,
     "internal error: putCell(26, 1): outside the 25 x 40 display"},
};

// The case's name where a test's parameter is shown (ctest's list).
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Fault : public testing::TestWithParam<FaultCase> {};

int rowShowing(const PtySession& s, std::string_view text) {
  for (int row = 1; row <= s.rows(); ++row)
    if (s.rowText(row).find(text) != std::string::npos) return row;
  return 0;
}

TEST_P(Fault, EndsWithItsStatusAndRestoresTheTerminal) {
  const FaultCase& c = GetParam();
  SessionOptions options;
  options.environment = {std::string("KRAWLS_FAULT=") + c.fault};
  PtySession s({KRAWLS_FAULTY_BINARY, "--mute"}, options);
  ASSERT_TRUE(reach(s, c.moment, "ZAP"));
  s.send(c.moment == Moment::Title ? "x" : "\r");

  if (c.report) {
    int row = 0;
    ASSERT_TRUE(s.waitUntil([&] { return (row = rowShowing(s, c.report)) != 0; }, DEFAULT_WAIT, c.report));
    EXPECT_EQ(c.report, trimmedRow(s, row));
    ASSERT_TRUE(s.waitForText(row + 1, "Hit any key to return to system"));
    s.send(" ");
  }
  auto status = s.waitForExit();
  ASSERT_TRUE(status) << s.dump();
  if (c.signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << s.describeStatus();
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitStatus) << s.describeStatus();
    // The game's screen is gone with the alternate screen: the report
    // stands on the main screen, on standard error.
    const int row = rowShowing(s, "krawls: ");
    EXPECT_NE(0, row) << s.dump();
    if (c.report && row != 0) {
      EXPECT_EQ(std::string("krawls: ") + c.report, trimmedRow(s, row));
    }
    if (c.mainScreenReport && row != 0) {
      // Longer than a row: it runs on into the next.
      std::string shown = s.rowText(row) + s.rowText(row + 1);
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(std::string("krawls: ") + c.mainScreenReport, shown);
    }
  }
  EXPECT_TRUE(terminalRestored(s));
}

INSTANTIATE_TEST_SUITE_P(Caused, Fault, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
