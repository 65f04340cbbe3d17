// The game on a web page: the picture of the window (the kit's renderer)
// drawn into a pixel buffer the page copies to its canvas, the page's key
// events turned into the console's keys, and the one wait handing control
// back to the browser until a key, a tick the wait rule needs, or a blink.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/host.h"
#include "kit/glyph_set.h"
#include "kit/key_queue.h"
#include "kit/picture_host.h"
#include "web/page.h"
#include "web/page_keyboard.h"
#include "web/page_tones.h"

namespace web {

// What a player who cannot see the picture is told of row `row`: the
// game's words, without the ore squares and the line drawings (the frames,
// the field, the compass's lines and strokes); blanks run together, none at
// either end.
std::string wordsOfRow(const kit::ScreenImage& screen, int row);

class PageHost : public kit::PictureHost, public console::KeySource, public console::Waiter {
 public:
  PageHost(Page& page, PageTones& tones, const kit::GlyphSet& glyphs);

  // console::KeySource
  std::optional<console::KeyPress> takeKey() override;
  bool forceCapitals() override;

  // console::Waiter. The ticks of the tone player run a little ahead of
  // the clock: what the game draws after a wake() that a tick asked for
  // shows when the clock reaches that tick.
  void waitForEvent() override;
  void pause(int milliseconds) override;
  void wake() override;

  // The program has ended: the display goes back to the mode it had at
  // start, as every host leaves it, 80 columns and blank, shown at once.
  void showStartMode();

 private:
  void takePageKeys();
  void drawIfChanged();
  void showChangedWords();
  // Milliseconds until the host must look again: a blink phase that
  // shows, the end of a bell's flash, ticks to run, a wake to deliver;
  // negative for none.
  double millisecondsToNextLook(std::optional<double> deadline) const;
  std::uint64_t pictureClock() const override;
  double borderShowing() const override;

  Page& page_;
  PageTones& tones_;
  const kit::GlyphSet& glyphs_;
  PageKeyboard keyboard_;
  kit::KeyQueue<kit::KEY_BUFFER_CAPACITY> keys_;
  std::vector<console::KeyPress> arrived_;

  bool woken_ = false;
  std::optional<double> showAt_;  // on the tones' clock: the picture waits till then

  std::vector<std::uint32_t> pixels_;  // the picture, R, G, B, A a pixel
  std::array<std::string, kit::SCREEN_ROWS> shownWords_;
};

}  // namespace web
