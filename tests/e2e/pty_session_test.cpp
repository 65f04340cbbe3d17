// The harness itself, against the shell: the checks that the game's tests
// lean on must see what a terminal shows, and must fail when a program
// leaves the terminal changed.
#include "pty_session.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace e2e {
namespace {

std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(PtySession, ReadsGlyphsAsCodePage437) {
  PtySession s(shell("printf 'A\\342\\226\\240\\342\\224\\202\\342\\226\\221 x'; sleep 5"));
  ASSERT_TRUE(s.waitForText(1, "A■│░ x"));
  std::vector<int> codes = s.rowCodes(1);
  codes.resize(7);
  EXPECT_EQ((std::vector<int>{65, 254, 179, 176, 32, 120, 32}), codes);
  EXPECT_EQ("■│", s.textAt(1, 2, 2));
}

TEST(PtySession, TellsTextColours) {
  // The ways a terminal program may ask for blue and yellow.
  struct Case {
    const char* sgr;
    int colour;
  };
  static const Case kCases[] = {
      {"34", 1}, {"38;5;4", 1}, {"38;2;0;0;170", 1}, {"93", 14}, {"38;5;11", 14},
      {"1;33", 14}, {"38;2;255;255;85", 14}, {"38;5;226", 14}, {"0", 7}, {"37", 7},
  };
  for (const Case& c : kCases) {
    PtySession s(shell(std::string("printf '\\033[") + c.sgr + "mX\\033[m'; sleep 5"));
    ASSERT_TRUE(s.waitForText(1, "X"));
    EXPECT_EQ(c.colour, s.textColourAt(1, 1)) << "SGR " << c.sgr;
    EXPECT_EQ(0, s.backgroundColourAt(1, 1)) << "SGR " << c.sgr;
  }
}

TEST(PtySession, RestoredCheckCatchesEachLeftover) {
  struct Case {
    const char* script;
    bool restored;
  };
  static const Case kCases[] = {
      {"printf '\\033[?1049h\\033[?25l\\033[4 q\\033[33mX\\033[m\\033[0 q\\033[?25h\\033[?1049l'", true},
      {"stty raw -echo", false},
      {"printf '\\033[?1049h'", false},
      {"printf '\\033[?25l'", false},
      {"printf '\\033[4 q'", false},
      {"printf '\\033[33mX'", false},
      {"printf '\\033[?1049h\\033[44mX\\033[?1049l'", false},
  };
  for (const Case& c : kCases) {
    PtySession s(shell(c.script));
    auto status = s.waitForExit();
    ASSERT_TRUE(status) << c.script;
    EXPECT_TRUE(WIFEXITED(*status)) << c.script;
    EXPECT_EQ(c.restored, bool(terminalRestored(s))) << c.script;
  }
}

// The screen comparison behind the resize and paste tests must see each
// kind of difference: a glyph, its colour, the background, the cursor.
TEST(PtySession, SameScreenTellsEachDifference) {
  struct Case {
    const char* script;
    bool same;
  };
  const char* base = "printf '\\033[2;3HAB\\033[33mC\\033[m\\033[4;1H'; sleep 5";
  static const Case kCases[] = {
      {"printf '\\033[2;3HAB\\033[33mC\\033[m\\033[4;1H'; sleep 5", true},
      {"printf '\\033[2;3HAX\\033[33mC\\033[m\\033[4;1H'; sleep 5", false},
      {"printf '\\033[2;3HAB\\033[34mC\\033[m\\033[4;1H'; sleep 5", false},
      {"printf '\\033[2;3HA\\033[41mB\\033[33mC\\033[m\\033[4;1H'; sleep 5", false},
      {"printf '\\033[2;3HAB\\033[33mC\\033[m\\033[4;2H'; sleep 5", false},
  };
  PtySession reference(shell(base));
  ASSERT_TRUE(reference.waitUntil([&] { return reference.cursor().row == 4; }));
  const ScreenShot expected = reference.snapshot();
  for (const Case& c : kCases) {
    PtySession s(shell(c.script));
    ASSERT_TRUE(s.waitUntil([&] { return s.cursor().row == 4; })) << c.script;
    EXPECT_EQ(c.same, bool(sameScreen(expected, s.snapshot()))) << c.script;
  }
}

TEST(PtySession, CountsBellsAndTakesNewSizes) {
  // The trap is set before the text that the test waits on, so the resize
  // cannot come before it.
  PtySession s(shell("trap 'stty size' WINCH; printf 'a\\007b\\007'; while :; do sleep 0.05; done"));
  ASSERT_TRUE(s.waitForText(1, "ab"));
  EXPECT_EQ(2u, s.bells().size());
  s.resize(50, 20);
  ASSERT_TRUE(s.waitUntil([&] { return s.rowText(1).find("20 50") != std::string::npos ||
                                       s.rowText(2).find("20 50") != std::string::npos; }));
  EXPECT_EQ(50, s.columns());
  EXPECT_EQ(20, s.rows());
}

}  // namespace
}  // namespace e2e
