// The display side that every host drawing the picture shares (the window
// and the page): what the console asked to show, recorded; the bell as a
// flash of the border, or of the whole picture where too little border
// shows to be seen; the blinking; and whether a frame is due. The host
// draws the frames (into its window's surface or the page's canvas) and
// says when one has been shown.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/host.h"
#include "kit/display_record.h"
#include "kit/picture_render.h"

namespace kit {

class PictureHost : public console::Display {
 public:
  // console::Display: recorded only; drawn when the host next shows a frame.
  int startColumns() const override;
  void setColumns(int columns) override;
  void putCell(int row, int column, console::Cell cell) override;
  void placeCursor(int row, int column, console::CursorLook look) override;
  void setBorder(int colour) override;
  // A picture has no bell of its own: it flashes its border, as a
  // terminal's visible bell does, or where less than MIN_FLASHED_BORDER
  // shows, it inverts the picture for the flash. Bells within one flash
  // make one.
  void ringBell() override;
  static constexpr double MIN_FLASHED_BORDER = 8;

  const ScreenImage& screen() const { return record_.screen(); }
  int columns() const { return record_.columns(); }

  // One frame to draw: its blink phase, the border colour it shows, and
  // which cells (all of them, or the spans whose look changed).
  struct Frame {
    BlinkPhase phase;
    int border = 0;
    bool borderChanged = false;  // from the last frame's
    bool allCells = false;
    std::vector<CellSpan> cells;  // when not all
    bool flashing = false;
    bool inverted = false;  // the bell's flash is the picture's: drawn in opposite colours (invertPicture)
  };

 protected:
  PictureHost() = default;
  ~PictureHost() override = default;

  // Milliseconds on the host's monotonic clock: the bell and blinking run on it.
  virtual std::uint64_t pictureClock() const = 0;
  // How much border shows round the picture now, at its widest side, in
  // CSS pixels (the window's own pixels for the window).
  virtual double borderShowing() const = 0;

  bool bellFlashing() const;
  bool pictureInverted() const;
  // The border as it shows now: the bell's flash turns it white, or black
  // where it is white already.
  int borderShown() const;
  bool blinkingCells() const;
  // Whether the picture shown differs from what it should show now.
  bool frameDue() const;
  // Milliseconds to the next change that shows by itself (a blink phase, the
  // bell's flash to draw or to end); nothing for none.
  std::optional<std::uint64_t> millisecondsToNextChange() const;
  // The frame to draw now; `allCells` redraws every cell whatever changed.
  Frame frame(bool allCells) const;
  // The host has shown `shown`.
  void frameShown(const Frame& shown);
  // What the host showed is lost (a new surface, a new size): the next
  // frame draws everything.
  void repaint() { changed_ = repaint_ = true; }
  // Whether the record changed since the last frame was shown.
  bool recordChanged() const { return changed_; }
  // Back to the display's mode at start, 80 columns and blank, no flash.
  void clearToStartMode();

 private:
  DisplayRecord record_{WIDE_COLUMNS};
  std::uint64_t bellUntil_ = 0;  // the border flashes for the bell until then
  bool bellInverts_ = false;     // the flash is the picture's, not the border's
  bool bellShown_ = false;       // the last frame showed the flash
  bool invertedShown_ = false;   // the last frame showed the picture inverted
  bool changed_ = true;          // the record changed since the last frame
  bool repaint_ = true;          // every cell is to be drawn again
  ScreenImage shownScreen_;      // as the last frame showed it
  BlinkPhase shownPhase_;
  int shownBorder_ = -1;
};

}  // namespace kit
