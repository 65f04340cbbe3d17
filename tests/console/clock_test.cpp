/*
 * Checks the clock's text against times set on the fake host.
 */
#include "console/clock.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"

namespace {

TEST(Clock, TimeTextIsRoundedToTheNearestSecondWithCarries) {
  struct Case {
    console::TimeOfDay time;
    const char* text;
  };
  // The fourth number is hundredths: 49 rounds down, 50 up. 10:59:59.50 carries through to
  // 11:00:00, and 23:59:59.50 wraps to midnight.
  constexpr Case kCases[] = {
      {{9, 41, 27, 49}, "09:41:27"}, {{9, 41, 27, 50}, "09:41:28"}, {{10, 59, 59, 50}, "11:00:00"},
      {{10, 59, 59, 49}, "10:59:59"}, {{8, 7, 5, 0}, "08:07:05"},    {{12, 34, 59, 99}, "12:35:00"},
      {{0, 0, 0, 0}, "00:00:00"},     {{23, 59, 59, 50}, "00:00:00"},
  };
  fakes::FakeHost host;
  // One clock serves all the cases, so it has to read the host anew on each call.
  const console::Clock clock{host};
  for (const auto& c : kCases) {
    host.time = c.time;
    EXPECT_EQ(clock.timeOfDayText(), c.text);
  }
}

}  // namespace
