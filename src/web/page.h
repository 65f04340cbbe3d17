// What the game's host needs from the web page it runs in. The page's own
// script (page/krawls_page.js) does the work; the browser's page binds it
// (browser_page.cpp) and the tests put a fake in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "console/host.h"

namespace web {

// A key press or release as the page saw it (a KeyboardEvent).
struct PageKey {
  bool down = true;
  std::string code;  // KeyboardEvent.code: the key's place, "KeyA", "Numpad7"
  std::string key;   // KeyboardEvent.key: "a", "A", "Enter", "Dead"
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool altGraph = false;
  bool capsLock = false;  // the lock states the browser reported with the key
  bool numLock = false;
  bool repeat = false;
};

// How the page's script packs a key event's state into one number: a bit
// each. The script's names for them are written from this table
// (tools/write_page_facts.cpp), so the two sides cannot disagree.
struct PageKeyFlag {
  const char* name;
  int bit;
  bool PageKey::*state;
};
inline constexpr PageKeyFlag PAGE_KEY_FLAGS[] = {
    {"DOWN", 1, &PageKey::down},          {"SHIFT", 2, &PageKey::shift},
    {"CTRL", 4, &PageKey::ctrl},          {"ALT", 8, &PageKey::alt},
    {"ALT_GRAPH", 16, &PageKey::altGraph}, {"CAPS_LOCK", 32, &PageKey::capsLock},
    {"NUM_LOCK", 64, &PageKey::numLock},  {"REPEAT", 128, &PageKey::repeat},
};

// A key event from its place, its key and its packed flags.
inline PageKey pageKeyOf(std::string code, std::string key, int flags) {
  PageKey event;
  event.code = std::move(code);
  event.key = std::move(key);
  for (const PageKeyFlag& flag : PAGE_KEY_FLAGS) event.*flag.state = (flags & flag.bit) != 0;
  return event;
}

class Page {
 public:
  virtual ~Page() = default;

  // Milliseconds on the page's monotonic clock (performance.now()).
  virtual double now() const = 0;
  // Seconds on the audio context's clock, or nothing while there is no
  // sound (not started yet, muted, refused by the browser).
  virtual std::optional<double> audioTime() const = 0;
  // From `at` on the audio clock: a square wave of `frequency` Hz, or
  // silence for 0.
  virtual void scheduleTone(double at, double frequency) = 0;
  // Silence at once, dropping every tone scheduled.
  virtual void silence() = 0;

  // Hands control back to the browser until a key event arrives or
  // `milliseconds` have gone (a negative time: no timer at all).
  virtual void sleep(double milliseconds) = 0;
  // The oldest key event not yet taken.
  virtual std::optional<PageKey> takeKey() = 0;

  // Copies the rectangle (x, y, width, height) of the picture's pixels,
  // 640 by 400, four bytes R, G, B, A each, to the canvas.
  virtual void showPixels(const std::uint8_t* pixels, int x, int y, int width, int height) = 0;
  // The colour around the picture, 0xRRGGBB.
  virtual void showBorder(std::uint32_t rgb) = 0;
  // How much of it shows round the picture at its widest side, in CSS
  // pixels (the page's bar covers what lies under it).
  virtual double borderShowing() const = 0;
  // Row `row` (1..25) of the picture as words for assistive technology,
  // UTF-8; sent when they change, with the picture that shows them.
  virtual void showWords(int row, const std::string& words) = 0;

  virtual console::TimeOfDay localTime() const = 0;

  // The program has ended (`status` 0: the players are done); `report`
  // says why when it failed.
  virtual void end(int status, const std::string& report) = 0;
};

// The local time of day as the page's clock (Date) tells it.
class PageClock : public console::WallClock {
 public:
  explicit PageClock(const Page& page) : page_(page) {}
  console::TimeOfDay now() const override { return page_.localTime(); }

 private:
  const Page& page_;
};

}  // namespace web
