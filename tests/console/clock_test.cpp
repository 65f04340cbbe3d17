#include "console/clock.h"

#include <gtest/gtest.h>

#include <string>

#include "console/program_end.h"
#include "console/text.h"
#include "support/fake_host.h"

namespace {

using console::Text;

TEST(Clock, TimeTextIsRoundedToTheNearestSecondWithCarries) {
  struct Case {
    console::TimeOfDay time;
    const char* text;
  };
  constexpr Case kCases[] = {
      {{9, 41, 27, 49}, "09:41:27"}, {{9, 41, 27, 50}, "09:41:28"}, {{10, 59, 59, 50}, "11:00:00"},
      {{10, 59, 59, 49}, "10:59:59"}, {{8, 7, 5, 0}, "08:07:05"},    {{12, 34, 59, 99}, "12:35:00"},
      {{0, 0, 0, 0}, "00:00:00"},     {{23, 59, 59, 50}, "00:00:00"},
  };
  fakes::FakeHost host;
  const console::Clock clock{host};
  for (const auto& c : kCases) {
    host.time = c.time;
    EXPECT_EQ(clock.timeOfDayText(), c.text);
  }
}

TEST(Texts, SeedTextIsSecondsThenMinutesReadAsANumber) {
  struct Case {
    const char* first;
    const char* second;
    double value;
  };
  constexpr Case kCases[] = {{"09:41:27", "09:41:27", 2741}, {"10:00:00", "10:00:00", 0},
                             {"10:12:05", "10:12:05", 512},  {"23:59:59", "23:59:59", 5959}};
  for (const auto& c : kCases) {
    const Text seedText = console::joinText(console::midText(c.first, 7, 2), console::midText(c.second, 4, 2));
    EXPECT_EQ(console::textValue(seedText), c.value) << seedText;
  }
}

TEST(Texts, PiecesAreClippedToTheText) {
  EXPECT_EQ(console::midText("ABCDEF", 5, 9), "EF");
  EXPECT_EQ(console::midText("ABC", 4, 1), "");
  EXPECT_EQ(console::midText("ABC", 1, 0), "");
}

TEST(Texts, OneCharacterTextsAndJoinsKeepTheirLimits) {
  EXPECT_EQ(console::charText(0), Text(1, '\0'));
  EXPECT_EQ(console::charText(254), "\xFE");
  EXPECT_THROW(console::charText(256), console::FatalError);
  EXPECT_THROW(console::charText(-1), console::FatalError);

  const Text half(console::MAX_TEXT_LENGTH / 2, 'x');
  EXPECT_EQ(console::joinText(half, half + "y").size(), static_cast<std::size_t>(console::MAX_TEXT_LENGTH));
  try {
    (void)console::joinText(half + "y", half + "y");
    ADD_FAILURE() << "a text longer than the limit was joined";
  } catch (const console::FatalError& error) {
    EXPECT_EQ(error.message, "Illegal function call");
  }
}

}  // namespace
