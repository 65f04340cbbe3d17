// A page without a browser: its clocks are numbers the test moves, a
// sleep moves them on to the timer's end (or to the next key the test put
// on the page's line), and what the host asked for is written down.
#pragma once

#include <cstdint>
#include <algorithm>
#include <deque>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web/page.h"

namespace web_test {

struct ScheduledTone {
  double at;
  double frequency;
};

struct ShownRectangle {
  int x, y, width, height;
};

class FakePage : public web::Page {
 public:
  double milliseconds = 1000;                // the page's clock
  std::optional<double> audioSeconds;        // the audio clock, when there is sound
  std::vector<double> sleeps;                // each sleep's timer; negative: none
  std::vector<ScheduledTone> tones;
  int silences = 0;
  std::vector<ShownRectangle> shown;
  std::vector<double> shownAt;               // the page time of each copy to the canvas
  std::vector<std::uint32_t> borders;
  std::vector<std::pair<int, std::string>> words;  // each row's words as sent
  double borderPixels = 40;                  // the border that shows round the picture, CSS pixels
  std::deque<std::pair<double, web::PageKey>> keys;  // each key with the page time it comes at
  std::vector<std::uint8_t> canvas = std::vector<std::uint8_t>(640 * 400 * 4);
  int sleepsLeft = 10000;                    // a host that never stops sleeping fails instead of hanging

  // The key comes `after` milliseconds from now.
  void type(const web::PageKey& key, double after = 0) { keys.emplace_back(milliseconds + after, key); }

  double now() const override { return milliseconds; }
  std::optional<double> audioTime() const override { return audioSeconds; }
  void scheduleTone(double at, double frequency) override { tones.push_back({at, frequency}); }
  void silence() override { ++silences; }

  void sleep(double timer) override {
    sleeps.push_back(timer);
    if (--sleepsLeft < 0) throw std::runtime_error("the host sleeps forever");
    double until = timer < 0 ? 1e18 : milliseconds + timer;
    if (!keys.empty()) until = std::min(until, std::max(milliseconds, keys.front().first));
    if (until >= 1e18) throw std::runtime_error("the host sleeps with no timer and no key to come");
    advance(until - milliseconds);
  }

  std::optional<web::PageKey> takeKey() override {
    if (keys.empty() || keys.front().first > milliseconds) return std::nullopt;
    web::PageKey key = keys.front().second;
    keys.pop_front();
    return key;
  }

  void showPixels(const std::uint8_t* pixels, int x, int y, int width, int height) override {
    shown.push_back({x, y, width, height});
    shownAt.push_back(milliseconds);
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) {
        const std::size_t at = (static_cast<std::size_t>(row) * 640 + static_cast<std::size_t>(column)) * 4;
        for (int byte = 0; byte < 4; ++byte) canvas[at + byte] = pixels[at + byte];
      }
    }
  }
  void showBorder(std::uint32_t rgb) override { borders.push_back(rgb); }
  void showWords(int row, const std::string& text) override { words.emplace_back(row, text); }
  double borderShowing() const override { return borderPixels; }
  console::TimeOfDay localTime() const override { return {9, 41, 27, 0}; }
  void end(int, const std::string&) override {}

  // Both clocks move on together.
  void advance(double by) {
    milliseconds += by;
    if (audioSeconds) *audioSeconds += by / 1000.0;
  }
};

inline web::PageKey keyDown(std::string code, std::string key, bool capsLock = false) {
  web::PageKey event;
  event.code = std::move(code);
  event.key = std::move(key);
  event.capsLock = capsLock;
  return event;
}

}  // namespace web_test
