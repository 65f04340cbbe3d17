/*
 * Runs the game's console inside a web page: key events become key presses, due sound ticks are
 * run, and the screen goes to the canvas and out as words. Both waits repeat the same steps of
 * ticks, keys, drawing and sleep, each sleep lasting until the nearest thing due. Ticks come first
 * because one may wake the game, and waitForEvent then leaves the drawing for later. showAt_, a
 * time on the tones' clock, holds a picture back until its tone.
 */
#include "web/page_host.h"

#include <algorithm>
#include <cmath>

#include "kit/cp437.h"
#include "kit/key_wait.h"
#include "kit/utf8.h"

namespace web {
namespace {

// The fraction is dropped, 16.7 giving 16. A negative time counts as 0, because converting one
// such as -5 to an unsigned number is undefined.
std::uint64_t blinkClock(double milliseconds) { return static_cast<std::uint64_t>(std::max(0.0, milliseconds)); }

// Shades, box lines and blocks (the frames, the banner's logo) and the ore
// square: pictures, not words.
bool isDrawing(std::uint8_t code) { return (code >= 176 && code <= 223) || code == 254; }
bool isBlank(std::uint8_t code) { return code == 0 || code == ' ' || code == 255; }
bool isLetterOrDigit(std::uint8_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

}  // namespace

std::string wordsOfRow(const kit::ScreenImage& screen, int row) {
  const auto codeAt = [&](int column) -> std::uint8_t {
    return column < 1 || column > screen.columns ? ' ' : screen.at(row, column).code;
  };
  std::string words;
  bool blank = false;
  for (int column = 1; column <= screen.columns; ++column) {
    const std::uint8_t code = codeAt(column);
    // A stroke with no letter or digit beside it is a line of a drawing
    // (the compass's diagonals); "Y/N" is words.
    const bool stroke = (code == '/' || code == '\\') && !isLetterOrDigit(codeAt(column - 1)) &&
                        !isLetterOrDigit(codeAt(column + 1));
    if (isBlank(code) || isDrawing(code) || stroke) {
      // A gap is only noted here and written before the next character, so leading and trailing
      // gaps vanish and a run becomes one space: blank, A, box line, blank, B gives "A B".
      blank = !words.empty();
      continue;
    }
    if (blank) words += ' ';
    blank = false;
    kit::appendUtf8(words, kit::cp437ToUnicode(code));
  }
  return words;
}

PageHost::PageHost(Page& page, PageTones& tones, const kit::GlyphSet& glyphs)
    : page_(page),
      tones_(tones),
      glyphs_(glyphs),
      pixels_(static_cast<std::size_t>(kit::PICTURE_WIDTH) * kit::PICTURE_HEIGHT) {}

// --- keys and waits ------------------------------------------------------------------

void PageHost::takePageKeys() {
  while (const auto key = page_.takeKey()) {
    arrived_.clear();
    if (keyboard_.translate(*key, arrived_)) ringBell();
    for (const console::KeyPress& key : arrived_) {
      if (!keys_.push(key)) ringBell();
    }
  }
}

std::optional<console::KeyPress> PageHost::takeKey() {
  takePageKeys();
  return keys_.pop();
}

bool PageHost::forceCapitals() {
  keyboard_.forceCapitals();
  return true;
}

void PageHost::wake() {
  woken_ = true;
  tones_.holdForWake();
}

void PageHost::waitForEvent() {
  kit::waitForArrival([this] { return keys_.size(); }, woken_,
                           [this] {
                             tones_.runDueTicks();
                             takePageKeys();
                             if (!woken_) drawIfChanged();
                           },
                           [this] { page_.sleep(millisecondsToNextLook(std::nullopt)); });
  // A wake asked for by a tick run ahead of the clock: what the game draws
  // now shows with the tone it waited for, when the clock gets there.
  if (!woken_) {
    if (const auto time = tones_.takeWakeTime()) showAt_ = time;
  }
}

void PageHost::pause(int milliseconds) {
  const double deadline = page_.now() + std::max(milliseconds, 0);
  for (;;) {
    tones_.runDueTicks();
    takePageKeys();
    // This comes before the drawing, so a pause of 0 or less runs ticks and takes keys but draws
    // nothing. Keys that end a sleep early stay in keys_, and the deadline stands.
    if (page_.now() >= deadline) return;
    drawIfChanged();
    page_.sleep(millisecondsToNextLook(deadline));
  }
}

double PageHost::millisecondsToNextLook(std::optional<double> deadline) const {
  const double now = page_.now();
  std::optional<double> next;
  const auto soonest = [&next](double milliseconds) { next = next ? std::min(*next, milliseconds) : milliseconds; };
  if (deadline) soonest(*deadline - now);
  if (const auto change = millisecondsToNextChange()) soonest(static_cast<double>(*change));
  if (const auto refill = tones_.millisecondsToRefill()) soonest(*refill);
  if (showAt_) soonest(std::max(0.0, (*showAt_ - tones_.clockSeconds()) * 1000.0));
  // Rounded up, since waking a fraction early would find nothing due: with 40 ms of pause left and
  // a refill in 12.3, the answer is 13. Something overdue gives 0; nothing to wait for gives -1,
  // no timer.
  return next ? std::max(0.0, std::ceil(*next)) : -1.0;
}

// --- drawing ---------------------------------------------------------------------------

std::uint64_t PageHost::pictureClock() const { return blinkClock(page_.now()); }

double PageHost::borderShowing() const { return page_.borderShowing(); }

void PageHost::drawIfChanged() {
  if (showAt_) {
    // A picture held for more than a second is no tick's (the clock was
    // changed between runs): it shows now.
    const double wait = *showAt_ - tones_.clockSeconds();
    if (wait > 0 && wait < 1.0) return;
    showAt_.reset();
  }
  if (!frameDue()) return;
  const Frame frame = PictureHost::frame(false);
  if (frame.borderChanged) page_.showBorder(kit::TEXT_COLOURS[static_cast<std::size_t>(frame.border)]);
  std::vector<kit::CellSpan> spans = frame.cells;
  if (frame.allCells) {
    for (int row = 1; row <= kit::SCREEN_ROWS; ++row) spans.push_back({row, 1, columns()});
  }
  if (!spans.empty()) {
    kit::renderCells(screen(), frame.phase, glyphs_, 1, pixels_.data(), kit::PICTURE_WIDTH, spans,
                     kit::PixelOrder::RGBA_BYTES);
    if (frame.inverted) kit::invertPicture(pixels_.data(), kit::PICTURE_WIDTH, 1, kit::PixelOrder::RGBA_BYTES);
    // One rectangle round the changed spans: one copy to the canvas.
    int left = kit::PICTURE_WIDTH, right = 0;
    // The sides are searched for, as spans differ in columns; top and bottom rely on the spans
    // being in row order. With cells 8 by 16, columns 10 to 12 of row 3 and 5 to 6 of row 7 give x
    // 32 to 96, y 32 to 112. Unchanged cells inside are copied too, from what pixels_ kept of
    // earlier frames.
    for (const auto& span : spans) {
      const auto first = kit::placeOfCell(columns(), span.row, span.first, 1);
      const auto last = kit::placeOfCell(columns(), span.row, span.last, 1);
      left = std::min(left, first.x);
      right = std::max(right, last.x + last.width);
    }
    const auto top = kit::placeOfCell(columns(), spans.front().row, 1, 1);
    const auto bottom = kit::placeOfCell(columns(), spans.back().row, 1, 1);
    page_.showPixels(reinterpret_cast<const std::uint8_t*>(pixels_.data()), left, top.y, right - left,
                     bottom.y + bottom.height - top.y);
  }
  if (recordChanged()) showChangedWords();
  frameShown(frame);
}

void PageHost::showChangedWords() {
  for (int row = 1; row <= kit::SCREEN_ROWS; ++row) {
    std::string words = wordsOfRow(screen(), row);
    std::string& shown = shownWords_[static_cast<std::size_t>(row - 1)];
    // A row that has lost its words differs and is sent as an empty string, so the old ones do not
    // linger; a row where only drawing characters changed compares equal.
    if (words == shown) continue;
    shown = std::move(words);
    page_.showWords(row, shown);
  }
}

void PageHost::showStartMode() {
  clearToStartMode();
  // A hold left from before would make drawIfChanged return without showing the new mode.
  showAt_.reset();
  drawIfChanged();
}

}  // namespace web
