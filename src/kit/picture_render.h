// The picture of a colour text display, drawn from the screen's cells, its
// cursor and the blink phase alone: 640 by 400 dots, 25 rows of 80 cells of
// 8 by 16 dots or of 40 cells of 16 by 16 (each glyph dot two wide), times a
// whole scale.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/host.h"
#include "kit/display_record.h"
#include "kit/glyph_set.h"

namespace kit {

inline constexpr int PICTURE_WIDTH = 640;
inline constexpr int PICTURE_HEIGHT = 400;
using console::SCREEN_ROWS;
inline constexpr int WIDE_COLUMNS = console::MAX_SCREEN_COLUMNS;
inline constexpr int NARROW_COLUMNS = console::SCREEN_COLUMNS;

// The 16 text colours, 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> TEXT_COLOURS = {
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
};

// Blinking runs on a frame count, as on the display the picture copies: 70
// frames a second, the cursor on for 8 and off for 8, blinking characters
// for 16 and 16.
struct BlinkPhase {
  bool cursorOn = true;
  bool textOn = true;
  friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};
BlinkPhase blinkPhaseAt(std::uint64_t milliseconds);
// Milliseconds from `milliseconds` to the next change of the cursor's
// phase (`cursor`) or of the blinking characters' phase.
std::uint64_t millisecondsToNextPhase(std::uint64_t milliseconds, bool cursor);

// How a pixel is laid out: a 32-bit word 0xAARRGGBB (the window's
// surfaces), or the bytes R, G, B, A in that order (a web canvas's image).
enum class PixelOrder : std::uint8_t { ARGB_WORDS, RGBA_BYTES };

// Draws the picture at `scale` (1 or more) into `pixels`, opaque, in
// `order`, `pitch` pixels from one line to the next; the area must hold
// PICTURE_WIDTH * scale by PICTURE_HEIGHT * scale pixels. A blinking cell
// shows only its background in the off phase; the cursor, in the ink of
// the cell it stands on, covers the scan lines it asks for (of 8, each two
// dots high) in its on phase.
void renderPicture(const ScreenImage& screen, BlinkPhase phase, const GlyphSet& glyphs, int scale,
                   std::uint32_t* pixels, int pitch, PixelOrder order = PixelOrder::ARGB_WORDS);

// The cells of one row from column `first` to `last`.
struct CellSpan {
  int row = 1;
  int first = 1;
  int last = 1;
  friend bool operator==(const CellSpan&, const CellSpan&) = default;
};

// The cells whose look differs between the frame that showed `shown` at
// `shownPhase` and `screen` at `phase`: a span a row, from its first
// changed cell to its last. A change of width changes every cell.
std::vector<CellSpan> changedCells(const ScreenImage& shown, BlinkPhase shownPhase, const ScreenImage& screen,
                                   BlinkPhase phase);

// As renderPicture, but only the cells of `spans`; the other pixels are
// left as they are.
void renderCells(const ScreenImage& screen, BlinkPhase phase, const GlyphSet& glyphs, int scale,
                 std::uint32_t* pixels, int pitch, std::span<const CellSpan> spans,
                 PixelOrder order = PixelOrder::ARGB_WORDS);

// Turns every colour of the picture drawn at `scale` into its opposite
// (black into white, blue into yellow): the bell's flash where no border
// shows to flash.
void invertPicture(std::uint32_t* pixels, int pitch, int scale, PixelOrder order = PixelOrder::ARGB_WORDS);

// Where the picture goes in a window's pixels: the largest whole scale
// that fits (at least 1), centred; the border colour fills the rest.
struct PictureLayout {
  int scale = 1;
  int left = 0;
  int top = 0;
};
PictureLayout layoutPicture(int width, int height);

// A cell's place in the picture at `scale` (dots from the picture's corner).
struct CellPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
CellPlace placeOfCell(int columns, int row, int column, int scale);

}  // namespace kit
