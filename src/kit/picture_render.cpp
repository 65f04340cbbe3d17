/*
 * Draws the recorded screen into a buffer of 32-bit pixels and works out the blink timing, the
 * layout and the cells that need drawing again. changedCells() compares two screens with their
 * blink phases and gives spans of columns, which renderCells() draws; renderPicture() passes it a
 * full span for every row. Rows and columns count from 1, and a pitch counts pixels, not bytes.
 */
#include "kit/picture_render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kit {
namespace {

constexpr std::uint64_t FRAMES_PER_SECOND = 70;
constexpr std::uint64_t CURSOR_PHASE_FRAMES = 8;
constexpr std::uint64_t TEXT_PHASE_FRAMES = 16;
constexpr int CURSOR_SCAN_LINES = 8;
// Cursor shapes are given in 8 lines a cell but glyphs have 16 rows, so each cursor line covers 2
// rows.
constexpr int DOTS_PER_SCAN_LINE = GLYPH_HEIGHT / CURSOR_SCAN_LINES;

std::uint32_t opaque(std::uint32_t rgb, PixelOrder order) {
  if (order == PixelOrder::RGBA_BYTES) {
    // Written byte by byte and copied, so memory holds red, green, blue, alpha whatever the
    // machine's byte order: 0x112233 is stored as 11 22 33 ff.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                   static_cast<std::uint8_t>(rgb), 0xff};
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  return 0xff000000u | rgb;
}

// The rows of the cursor's dots within a cell, as a mask of 16 bits.
std::uint32_t cursorRows(const console::CursorLook& look) {
  const int first = std::clamp(look.firstLine, 0, CURSOR_SCAN_LINES - 1);
  const int last = std::clamp(look.lastLine, 0, CURSOR_SCAN_LINES - 1);
  std::uint32_t mask = 0;
  const auto lines = [&](int from, int to) {
    for (int line = from; line <= to; ++line) {
      for (int d = 0; d < DOTS_PER_SCAN_LINE; ++d) mask |= 1u << (line * DOTS_PER_SCAN_LINE + d);
    }
  };
  // A first line below the last wraps round the cell, as the display does.
  if (first <= last) {
    lines(first, last);
  } else {
    lines(first, CURSOR_SCAN_LINES - 1);
    lines(0, last);
  }
  return mask;
}

}  // namespace

BlinkPhase blinkPhaseAt(std::uint64_t milliseconds) {
  // Time is counted in whole frames of 1/70 second. At 115 ms the frame is 8, so the cursor has
  // just gone off (8 / 8 = 1, odd) while blinking text still shows (8 / 16 = 0, even).
  const std::uint64_t frame = milliseconds * FRAMES_PER_SECOND / 1000;
  return {(frame / CURSOR_PHASE_FRAMES) % 2 == 0, (frame / TEXT_PHASE_FRAMES) % 2 == 0};
}

std::uint64_t millisecondsToNextPhase(std::uint64_t milliseconds, bool cursor) {
  const std::uint64_t frame = milliseconds * FRAMES_PER_SECOND / 1000;
  const std::uint64_t length = cursor ? CURSOR_PHASE_FRAMES : TEXT_PHASE_FRAMES;
  const std::uint64_t nextFrame = (frame / length + 1) * length;
  // The first millisecond at which the frame count reaches nextFrame.
  const std::uint64_t at = (nextFrame * 1000 + FRAMES_PER_SECOND - 1) / FRAMES_PER_SECOND;
  // Rounding up keeps a sleeper from waking while the old phase still holds. At 100 ms the frame
  // is 7 and the cursor turns at frame 8, first reached at 115 ms, so the result is 15. It is at
  // least 1, as the current frame lies before nextFrame.
  return at - milliseconds;
}

CellPlace placeOfCell(int columns, int row, int column, int scale) {
  const int width = (PICTURE_WIDTH / columns) * scale;
  const int height = GLYPH_HEIGHT * scale;
  return {(column - 1) * width, (row - 1) * height, width, height};
}

void invertPicture(std::uint32_t* pixels, int pitch, int scale, PixelOrder order) {
  // The alpha bits are equal in both words and cancel out, which leaves a mask of the colour bits
  // in either pixel order. Inverting therefore keeps pixels opaque, and doing it twice restores
  // the picture.
  const std::uint32_t colourBits = opaque(0xffffff, order) ^ opaque(0x000000, order);
  for (int y = 0; y < PICTURE_HEIGHT * scale; ++y) {
    std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < PICTURE_WIDTH * scale; ++x) line[x] ^= colourBits;
  }
}

PictureLayout layoutPicture(int width, int height) {
  PictureLayout layout;
  // Only whole scales are used, so dots stay equal in size. Room for 2.5 pictures across and 3
  // down gives scale 2, with a quarter of a picture's width left on each side. In a space smaller
  // than the picture the scale stays 1 and left or top can be negative.
  layout.scale = std::max(1, std::min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT));
  layout.left = (width - PICTURE_WIDTH * layout.scale) / 2;
  layout.top = (height - PICTURE_HEIGHT * layout.scale) / 2;
  return layout;
}

std::vector<CellSpan> changedCells(const ScreenImage& shown, BlinkPhase shownPhase, const ScreenImage& screen,
                                   BlinkPhase phase) {
  std::vector<CellSpan> spans;
  // At another width the cells lie in other places, so comparing them one by one would mean
  // nothing.
  if (shown.columns != screen.columns) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) spans.push_back({row, 1, screen.columns});
    return spans;
  }
  const auto cursorOn = [](const ScreenImage& s, BlinkPhase p, int row, int column) {
    return s.cursor.visible && p.cursorOn && s.cursorRow == row && s.cursorColumn == column;
  };
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    int first = 0;
    int last = 0;
    for (int column = 1; column <= screen.columns; ++column) {
      const console::Cell cell = screen.at(row, column);
      const bool cursorHere = cursorOn(screen, phase, row, column);
      // A cell is drawn again when its content changed, its blinking text turned on or off, the
      // cursor came or went, or the cursor on it changed shape.
      const bool differs = cell != shown.at(row, column) || (cell.blinks() && phase.textOn != shownPhase.textOn) ||
                           cursorHere != cursorOn(shown, shownPhase, row, column) ||
                           (cursorHere && screen.cursor != shown.cursor);
      if (!differs) continue;
      // One span a row covers the first to the last difference: changes at columns 3 and 70 give 3
      // to 70, with the unchanged cells between drawn too. Columns start at 1, so 0 can mean that
      // none was found.
      if (first == 0) first = column;
      last = column;
    }
    if (first != 0) spans.push_back({row, first, last});
  }
  return spans;
}

void renderCells(const ScreenImage& screen, BlinkPhase phase, const GlyphSet& glyphs, int scale,
                 std::uint32_t* pixels, int pitch, std::span<const CellSpan> spans, PixelOrder order) {
  const int columns = screen.columns == NARROW_COLUMNS ? NARROW_COLUMNS : WIDE_COLUMNS;
  // At 40 columns each glyph dot is twice as wide, so scale 3 makes it 6 pixels across and still 3
  // high.
  const int dotWidth = (WIDE_COLUMNS / columns) * scale;
  const bool cursorShows = screen.cursor.visible && phase.cursorOn;
  const std::uint32_t cursorMask = cursorShows ? cursorRows(screen.cursor) : 0;

  for (const CellSpan& span : spans) {
    const int row = std::clamp(span.row, 1, SCREEN_ROWS);
    // Limiting the columns to the screen keeps the writes inside the picture; a span whose first
    // column lies beyond its last draws nothing.
    for (int column = std::max(span.first, 1); column <= std::min(span.last, columns); ++column) {
      const console::Cell cell = screen.at(row, column);
      const std::uint32_t ink = opaque(TEXT_COLOURS[static_cast<std::size_t>(cell.foreground())], order);
      const std::uint32_t paper = opaque(TEXT_COLOURS[static_cast<std::size_t>(cell.background())], order);
      const bool inkShows = !cell.blinks() || phase.textOn;
      const Glyph& glyph = glyphs[cell.code];
      const bool cursorHere = cursorShows && row == screen.cursorRow && column == screen.cursorColumn;
      const CellPlace place = placeOfCell(columns, row, column, scale);

      for (int y = 0; y < GLYPH_HEIGHT; ++y) {
        std::uint8_t bits = inkShows ? glyph[static_cast<std::size_t>(y)] : 0;
        // The cursor is applied after the blinking, so it shows as solid ink even while the text
        // under it is hidden.
        if (cursorHere && (cursorMask >> y & 1u) != 0) bits = 0xff;
        // The row offset is widened before it is multiplied by the pitch, so the product is not
        // computed in int.
        std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(place.y + y * scale) * pitch + place.x;
        std::uint32_t* out = line;
        for (int x = 0; x < GLYPH_WIDTH; ++x) {
          const std::uint32_t colour = (bits & (0x80 >> x)) != 0 ? ink : paper;
          std::fill_n(out, dotWidth, colour);
          out += dotWidth;
        }
        // The other lines of a scaled dot repeat the first.
        for (int copy = 1; copy < scale; ++copy) {
          std::copy(line, line + place.width, line + static_cast<std::ptrdiff_t>(copy) * pitch);
        }
      }
    }
  }
}

void renderPicture(const ScreenImage& screen, BlinkPhase phase, const GlyphSet& glyphs, int scale,
                   std::uint32_t* pixels, int pitch, PixelOrder order) {
  const int columns = screen.columns == NARROW_COLUMNS ? NARROW_COLUMNS : WIDE_COLUMNS;
  std::array<CellSpan, SCREEN_ROWS> rows;
  for (int row = 1; row <= SCREEN_ROWS; ++row) rows[static_cast<std::size_t>(row - 1)] = {row, 1, columns};
  // Full and partial drawing share one routine, so a cell looks the same whichever way it is
  // drawn.
  renderCells(screen, phase, glyphs, scale, pixels, pitch, rows, order);
}

}  // namespace kit
