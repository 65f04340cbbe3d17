#include "console/clock.h"

namespace console {

namespace {

void appendTwoDigits(Text& text, int value) {
  text.push_back(static_cast<char>('0' + value / 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

Clock::Clock(const WallClock& wallClock) : wallClock_(wallClock) {}

Text Clock::timeOfDayText() const {
  const TimeOfDay now = wallClock_.now();
  int hours = now.hours;
  int minutes = now.minutes;
  int seconds = now.seconds;
  if (now.hundredths >= 50 && ++seconds == 60) {
    seconds = 0;
    if (++minutes == 60) {
      minutes = 0;
      // The last half second of the day reads as the next day's first.
      if (++hours == 24) hours = 0;
    }
  }
  Text text;
  appendTwoDigits(text, hours);
  text.push_back(':');
  appendTwoDigits(text, minutes);
  text.push_back(':');
  appendTwoDigits(text, seconds);
  return text;
}

}  // namespace console
