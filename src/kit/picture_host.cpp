/*
 * Turns the console's calls into a record and works out from it, the clock and the last frame
 * shown what has to be drawn. A host asks frameDue(), draws what frame() returns and then passes
 * that frame to frameShown(), which makes it the base for the next comparison. The bell changes no
 * recorded cell or border: it is a time limit that the border and inversion queries check against
 * the clock.
 */
#include "kit/picture_host.h"

#include <algorithm>

namespace kit {
namespace {

// The bell's flash: as long as the terminal keeps one bell from the next.
constexpr std::uint64_t BELL_FLASH_MILLISECONDS = 100;

}  // namespace

int PictureHost::startColumns() const { return WIDE_COLUMNS; }

void PictureHost::setColumns(int columns) {
  if (record_.setColumns(columns)) changed_ = true;
}

void PictureHost::putCell(int row, int column, console::Cell cell) {
  if (record_.putCell(row, column, cell)) changed_ = true;
}

void PictureHost::placeCursor(int row, int column, console::CursorLook look) {
  if (record_.placeCursor(row, column, look)) changed_ = true;
}

void PictureHost::setBorder(int colour) {
  if (record_.setBorder(colour)) changed_ = true;
}

void PictureHost::clearToStartMode() {
  // A fresh record also puts the cursor and the border back to their defaults.
  record_ = DisplayRecord(WIDE_COLUMNS);
  bellUntil_ = 0;
  changed_ = true;
}

void PictureHost::ringBell() {
  const std::uint64_t now = pictureClock();
  // A bell during a flash does not lengthen it: after one at 1000 the flash ends at 1100, even if
  // another rings at 1050.
  if (now < bellUntil_) return;
  bellUntil_ = now + BELL_FLASH_MILLISECONDS;
  // Chosen once a flash: a resize within it does not turn it into another.
  bellInverts_ = borderShowing() < MIN_FLASHED_BORDER;
}

bool PictureHost::pictureInverted() const { return bellInverts_ && bellFlashing(); }

bool PictureHost::bellFlashing() const { return pictureClock() < bellUntil_; }

int PictureHost::borderShown() const {
  if (!bellFlashing() || bellInverts_) return record_.border();
  // A white border flashes black, since white on white would not show.
  return record_.border() == 15 ? 0 : 15;
}

bool PictureHost::blinkingCells() const {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= record_.columns(); ++column) {
      if (record_.cell(row, column).blinks()) return true;
    }
  }
  return false;
}

bool PictureHost::frameDue() const {
  const BlinkPhase phase = blinkPhaseAt(pictureClock());
  // The scan of the cells comes after the phase test, so it runs only once the text phase has
  // turned.
  return changed_ || (screen().cursor.visible && phase.cursorOn != shownPhase_.cursorOn) ||
         (phase.textOn != shownPhase_.textOn && blinkingCells()) || borderShown() != shownBorder_ ||
         pictureInverted() != invertedShown_;
}

std::optional<std::uint64_t> PictureHost::millisecondsToNextChange() const {
  const std::uint64_t now = pictureClock();
  std::optional<std::uint64_t> next;
  const auto soonest = [&next](std::uint64_t milliseconds) { next = next ? std::min(*next, milliseconds) : milliseconds; };
  // At 1040, with the flash ending at 1100, this gives 60. Once 1100 has passed and the flash is
  // still on show it gives 0, so the frame that removes it is not put off.
  if (now < bellUntil_ || bellShown_) soonest(bellUntil_ > now ? bellUntil_ - now : 0);  // the flash to draw or to end
  if (screen().cursor.visible) soonest(millisecondsToNextPhase(now, true));
  if (blinkingCells()) soonest(millisecondsToNextPhase(now, false));
  return next;
}

PictureHost::Frame PictureHost::frame(bool allCells) const {
  Frame next;
  next.phase = blinkPhaseAt(pictureClock());
  next.flashing = bellFlashing();
  next.border = borderShown();
  next.borderChanged = next.border != shownBorder_;
  next.inverted = pictureInverted();
  // An inverted picture is drawn whole, and whole again once the flash is over.
  next.allCells = allCells || repaint_ || screen().columns != shownScreen_.columns || next.inverted ||
                  next.inverted != invertedShown_;
  if (!next.allCells) next.cells = changedCells(shownScreen_, shownPhase_, screen(), next.phase);
  return next;
}

void PictureHost::frameShown(const Frame& shown) {
  // The screen is copied as it stands now, so the record must not change between frame() and this
  // call, or the change would count as shown. Phase, border and flash come from the frame drawn,
  // so a phase that turned during the drawing still makes a new frame due.
  shownScreen_ = screen();
  shownPhase_ = shown.phase;
  shownBorder_ = shown.border;
  bellShown_ = shown.flashing;
  invertedShown_ = shown.inverted;
  changed_ = false;
  repaint_ = false;
}

}  // namespace kit
