// The bell as every host that draws the picture shows it: a flash of the
// border, white (black on a white border), for 100 ms from the first bell;
// bells within a flash make no flash of their own. Where less than 8 CSS
// pixels of border show, the flash inverts the picture instead. The window's tests and
// the page's run these same cases, each host through a probe of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bell_cases {

// One host, fresh, its clock at 0 ms when made.
class BellProbe {
 public:
  virtual ~BellProbe() = default;
  virtual void setBorder(int colour) = 0;
  // At `milliseconds` on the host's clock.
  virtual void ringBell(std::uint64_t milliseconds) = 0;
  // The border colour (0 to 15) the host shows once it has drawn at
  // `milliseconds`.
  virtual int borderShownAt(std::uint64_t milliseconds) = 0;
  // The colour of the picture's first dot (a blank cell's) as last drawn.
  virtual int pictureShown() = 0;
  // The picture laid out with `pixels` of border showing at its widest side.
  virtual void leaveBorder(int pixels) = 0;
};

struct Step {
  std::uint64_t at;
  bool ring;       // else look
  int shown = -1;    // the border a look sees
  int picture = -1;  // and the picture's first dot, where given
};

struct Case {
  const char* name;
  int border;
  std::vector<Step> steps;
  int borderPixels = -1;  // the border that shows, where the case sets it
};

inline const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a bell flashes the border white for 100 ms", 1,
       {{0, false, 1}, {10, true}, {10, false, 15}, {109, false, 15}, {110, false, 1}}},
      {"a white border flashes black", 15, {{0, true}, {0, false, 0}, {99, false, 0}, {100, false, 15}}},
      {"bells within a flash make one flash, which they do not lengthen", 4,
       {{0, true}, {40, true}, {50, false, 15}, {99, true}, {100, false, 4}, {139, false, 4}}},
      {"a bell once the flash is over flashes again", 2,
       {{0, true}, {50, false, 15}, {100, true}, {150, false, 15}, {199, false, 15}, {200, false, 2}}},
      {"a flash nobody looked at is over all the same", 1, {{0, true}, {300, false, 1}}},
      {"with 7 pixels of border showing, the bell inverts the picture for 100 ms and leaves the border", 1,
       {{0, false, 1, 0}, {10, true}, {10, false, 1, 15}, {109, false, 1, 15}, {110, false, 1, 0}}, 7},
      {"8 pixels of border show the flash", 1, {{0, true}, {0, false, 15, 0}, {100, false, 1, 0}}, 8},
  };
  return all;
}

inline void runBellCases(const std::function<std::unique_ptr<BellProbe>()>& makeProbe) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<BellProbe> probe = makeProbe();
    probe->setBorder(c.border);
    if (c.borderPixels >= 0) probe->leaveBorder(c.borderPixels);
    for (const Step& step : c.steps) {
      if (step.ring) {
        probe->ringBell(step.at);
      } else {
        EXPECT_EQ(probe->borderShownAt(step.at), step.shown) << "at " << step.at << " ms";
        if (step.picture >= 0) {
          EXPECT_EQ(probe->pictureShown(), step.picture) << "at " << step.at << " ms";
        }
      }
    }
  }
}

}  // namespace bell_cases
