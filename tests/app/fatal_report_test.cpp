/*
 * Provokes a fatal error on a fake console and checks what the player sees and how the program
 * ends.
 */
#include "app/fatal_report.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace {

TEST(FatalErrorReport, ShownFromANewRowThenOneKeyEndsWithAFailureStatus) {
  fakes::FakeHost host{40};
  console::TextScreen screen{host};
  console::Keyboard keyboard{host, host};
  screen.setTextMode40();
  screen.printText("HALF A LINE");
  console::ProgramEnd end;
  try {
    screen.moveCursor(26, 1);
    FAIL() << "row 26 is out of range";
  } catch (const console::FatalError& error) {
    // Queued before the report starts, since the report waits for a key and nobody can press one
    // during the call.
    host.type("x");
    end = app::reportFatalError(screen, keyboard, error);
  }
  // Row 1 holds the unfinished line, so the message has to start on row 2; its 35 characters fit
  // in the 40 columns.
  EXPECT_EQ(screen.rowText(2).substr(0, 35), "Illegal function call in moveCursor");
  EXPECT_EQ(screen.rowText(3).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(host.keysLeft(), 0u);
  EXPECT_NE(end.status, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.report, "Illegal function call in moveCursor");
}

}  // namespace
