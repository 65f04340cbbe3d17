#include "web/page_host.h"

#include <algorithm>
#include <cmath>

#include "console/program_end.h"

namespace web {
namespace {

// As the window: the bell flashes the border, as long as a terminal keeps
// one bell from the next.
constexpr double BELL_FLASH_MILLISECONDS = 100;

std::uint64_t blinkClock(double milliseconds) { return static_cast<std::uint64_t>(std::max(0.0, milliseconds)); }

}  // namespace

PageHost::PageHost(Page& page, PageTones& tones, const platform::GlyphSet& glyphs)
    : page_(page),
      tones_(tones),
      glyphs_(glyphs),
      pixels_(static_cast<std::size_t>(platform::PICTURE_WIDTH) * platform::PICTURE_HEIGHT) {}

// --- console::Display ------------------------------------------------------------

int PageHost::startColumns() const { return platform::WIDE_COLUMNS; }

void PageHost::setColumns(int columns) {
  if (columns != platform::NARROW_COLUMNS && columns != platform::WIDE_COLUMNS) {
    console::illegalFunctionCall("setColumns");
  }
  if (columns == screen_.columns) return;
  screen_.columns = columns;
  screen_.cells.fill(console::Cell{});
  changed_ = true;
}

void PageHost::putCell(int row, int column, console::Cell cell) {
  if (row < 1 || row > platform::SCREEN_ROWS || column < 1 || column > screen_.columns) {
    console::illegalFunctionCall("putCell");
  }
  console::Cell& held = screen_.at(row, column);
  if (held == cell) return;
  held = cell;
  changed_ = true;
}

void PageHost::placeCursor(int row, int column, console::CursorLook look) {
  if (row < 1 || row > platform::SCREEN_ROWS || column < 1 || column > screen_.columns) {
    console::illegalFunctionCall("placeCursor");
  }
  if (row == screen_.cursorRow && column == screen_.cursorColumn && look == screen_.cursor) return;
  screen_.cursorRow = row;
  screen_.cursorColumn = column;
  screen_.cursor = look;
  changed_ = true;
}

void PageHost::setBorder(int colour) {
  if (colour < 0 || colour > 15) console::illegalFunctionCall("setBorder");
  border_ = colour;
}

void PageHost::ringBell() {
  const double now = page_.now();
  if (now < bellUntil_) return;
  bellUntil_ = now + BELL_FLASH_MILLISECONDS;
}

bool PageHost::bellFlashing() const { return page_.now() < bellUntil_; }

// --- keys and waits ------------------------------------------------------------------

void PageHost::takePageKeys() {
  while (const auto key = page_.takeKey()) {
    arrived_.clear();
    keyboard_.translate(*key, arrived_);
    keys_.insert(keys_.end(), arrived_.begin(), arrived_.end());
  }
}

std::optional<console::KeyPress> PageHost::takeKey() {
  takePageKeys();
  if (keys_.empty()) return std::nullopt;
  const console::KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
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
  // Only a key that comes now ends the wait: keys already waiting are the
  // caller's to leave.
  takePageKeys();
  const std::size_t waiting = keys_.size();
  for (;;) {
    tones_.runDueTicks();
    takePageKeys();
    if (keys_.size() > waiting) return;
    if (woken_) {
      woken_ = false;
      // Asked for by a tick run ahead of the clock: what the game draws
      // now shows with the tone it waited for, when the clock gets there.
      if (const auto time = tones_.takeWakeTime()) showAt_ = time;
      return;
    }
    drawIfChanged();
    page_.sleep(millisecondsToNextLook(std::nullopt));
  }
}

void PageHost::pause(int milliseconds) {
  const double deadline = page_.now() + std::max(milliseconds, 0);
  for (;;) {
    tones_.runDueTicks();
    takePageKeys();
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
  if (now < bellUntil_ || bellShown_) soonest(std::max(0.0, bellUntil_ - now));
  if (screen_.cursor.visible) soonest(static_cast<double>(platform::millisecondsToNextPhase(blinkClock(now), true)));
  if (blinkingCells()) soonest(static_cast<double>(platform::millisecondsToNextPhase(blinkClock(now), false)));
  if (const auto refill = tones_.millisecondsToRefill()) soonest(*refill);
  if (showAt_) soonest(std::max(0.0, (*showAt_ - tones_.clockSeconds()) * 1000.0));
  return next ? std::max(0.0, std::ceil(*next)) : -1.0;
}

// --- drawing ---------------------------------------------------------------------------

bool PageHost::blinkingCells() const {
  for (int row = 1; row <= platform::SCREEN_ROWS; ++row) {
    for (int column = 1; column <= screen_.columns; ++column) {
      if (screen_.at(row, column).attribute & 0x80) return true;
    }
  }
  return false;
}

void PageHost::drawIfChanged() {
  if (showAt_) {
    // A picture held for more than a second is no tick's (the clock was
    // changed between runs): it shows now.
    const double wait = *showAt_ - tones_.clockSeconds();
    if (wait > 0 && wait < 1.0) return;
    showAt_.reset();
  }
  const bool flashing = bellFlashing();
  const int border = flashing ? (border_ == 15 ? 0 : 15) : border_;
  if (border != shownBorder_) {
    page_.showBorder(platform::TEXT_COLOURS[static_cast<std::size_t>(border)]);
    shownBorder_ = border;
  }
  bellShown_ = flashing;

  const platform::BlinkPhase phase = platform::blinkPhaseAt(blinkClock(page_.now()));
  const bool due = changed_ || (screen_.cursor.visible && phase.cursorOn != shownPhase_.cursorOn) ||
                   (phase.textOn != shownPhase_.textOn && blinkingCells());
  if (!due) return;
  std::vector<platform::CellSpan> spans;
  if (repaint_) {
    for (int row = 1; row <= platform::SCREEN_ROWS; ++row) spans.push_back({row, 1, screen_.columns});
  } else {
    spans = platform::changedCells(shownScreen_, shownPhase_, screen_, phase);
  }
  if (!spans.empty()) {
    platform::renderCells(screen_, phase, glyphs_, 1, pixels_.data(), platform::PICTURE_WIDTH, spans,
                          platform::PixelOrder::RGBA_BYTES);
    // One rectangle round the changed spans: one copy to the canvas.
    int left = platform::PICTURE_WIDTH, right = 0;
    for (const auto& span : spans) {
      const auto first = platform::placeOfCell(screen_.columns, span.row, span.first, 1);
      const auto last = platform::placeOfCell(screen_.columns, span.row, span.last, 1);
      left = std::min(left, first.x);
      right = std::max(right, last.x + last.width);
    }
    const auto top = platform::placeOfCell(screen_.columns, spans.front().row, 1, 1);
    const auto bottom = platform::placeOfCell(screen_.columns, spans.back().row, 1, 1);
    page_.showPixels(reinterpret_cast<const std::uint8_t*>(pixels_.data()), left, top.y, right - left,
                     bottom.y + bottom.height - top.y);
    ++frames_;
  }
  shownScreen_ = screen_;
  shownPhase_ = phase;
  changed_ = false;
  repaint_ = false;
}

}  // namespace web
