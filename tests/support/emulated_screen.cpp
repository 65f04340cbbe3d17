/*
 * Runs bytes through libvterm's terminal emulation and answers questions about the screen they
 * leave: text, colours, attributes and cursor. While feed() parses, the callbacks note modes and
 * bells and pass on the terminal's answers; cells are read from the library on demand. Rows and
 * columns count from 1 here and from 0 in libvterm, so cellOf() and cursor() convert between them.
 * Colours go through fromVterm(), and textColourOf() then reduces them to one of the 16 text
 * colours.
 */
#include "support/emulated_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "support/utf8_text.h"

namespace support {
namespace {

// The 16 standard text colours as a colour display shows them.
constexpr std::array<std::array<int, 3>, 16> TEXT_COLOURS = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// Terminal palettes number red as 1 and blue as 4; text colours the other
// way round.
int swapRedAndBlue(int index) { return (index & 0b1010) | ((index & 1) << 2) | ((index & 4) >> 2); }

TerminalColour fromVterm(const VTermColor& colour, bool foreground) {
  TerminalColour result;
  // Tested first because libvterm marks a default colour with a flag beside an ordinary indexed or
  // RGB value, which the tests below would take for a chosen colour.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return result;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.kind = TerminalColour::Kind::Indexed;
    result.index = colour.indexed.idx;
  } else {
    result.kind = TerminalColour::Kind::Rgb;
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
  }
  return result;
}

// Position 1,1 reads libvterm's 0,0. Off the screen the library fills nothing in, so the zeroed
// cell comes back and reads as blank.
VTermScreenCell cellOf(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// libvterm puts -1 in the cell to the right of a double-width character.
bool blank(char32_t c) { return c == 0 || c == static_cast<char32_t>(-1); }

}  // namespace

// setTermProp() stores the library's shape number unconverted, so these constants must equal
// libvterm's.
static_assert(CURSOR_BLOCK == VTERM_PROP_CURSORSHAPE_BLOCK && CURSOR_UNDERLINE == VTERM_PROP_CURSORSHAPE_UNDERLINE &&
              CURSOR_BAR == VTERM_PROP_CURSORSHAPE_BAR_LEFT);

struct EmulatedScreen::Callbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<EmulatedScreen*>(user);
    switch (prop) {
      case VTERM_PROP_ALTSCREEN: self->alternateScreen_ = value->boolean != 0; break;
      case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = value->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE: self->cursorShape_ = value->number; break;
      default: break;
    }
    return 1;
  }
  static int bell(void* user) {
    auto* self = static_cast<EmulatedScreen*>(user);
    // Counted before the handler runs, so a handler that reads the count finds this bell in it.
    ++self->bells_;
    if (self->onBell) self->onBell();
    return 1;
  }
  static void output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<EmulatedScreen*>(user);
    // The view owns nothing: a handler that keeps an answer must copy the bytes.
    if (self->onAnswer) self->onAnswer(std::string_view(bytes, length));
  }
};

EmulatedScreen::EmulatedScreen(int columns, int rows) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &Callbacks::output, this);
  state_ = vterm_obtain_state(vterm_);
  screen_ = vterm_obtain_screen(vterm_);
  // Without this libvterm refuses the switch to the alternate screen, and alternateScreen_ would
  // never become true.
  vterm_screen_enable_altscreen(screen_, 1);
  // Static because libvterm keeps the pointer, not a copy; the instance travels separately as the
  // user pointer.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Callbacks::setTermProp;
    c.bell = &Callbacks::bell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Comes after the callbacks are set, so that the cursor properties the reset announces reach
  // this object's fields.
  vterm_screen_reset(screen_, 1);
}

// Frees the state and the screen too, which belong to the terminal.
EmulatedScreen::~EmulatedScreen() { vterm_free(vterm_); }

void EmulatedScreen::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void EmulatedScreen::resize(int columns, int rows) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

char32_t EmulatedScreen::glyphAt(int row, int column) const {
  // Only the first code point; cellText() also gives the combining marks.
  const char32_t c = cellOf(screen_, row, column).chars[0];
  return blank(c) ? U' ' : c;
}

std::string EmulatedScreen::cellText(int row, int column) const {
  const VTermScreenCell cell = cellOf(screen_, row, column);
  if (blank(cell.chars[0])) return " ";
  std::string text;
  // A full cell has no terminating zero, hence the bound on i.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) text += utf8(cell.chars[i]);
  return text;
}

std::string EmulatedScreen::textAt(int row, int column, int length) const {
  // A negative length reads to the end of the row. With 80 columns, column 78 and length 10 stop
  // at 80, giving three characters.
  const int last = length < 0 ? columns_ : std::min(columns_, column + length - 1);
  std::string text;
  for (int c = column; c <= last; ++c) text += utf8(glyphAt(row, c));
  return text;
}

TerminalColour EmulatedScreen::foregroundAt(int row, int column) const {
  return fromVterm(cellOf(screen_, row, column).fg, true);
}

TerminalColour EmulatedScreen::backgroundAt(int row, int column) const {
  return fromVterm(cellOf(screen_, row, column).bg, false);
}

bool EmulatedScreen::boldAt(int row, int column) const { return cellOf(screen_, row, column).attrs.bold != 0; }

bool EmulatedScreen::blinkAt(int row, int column) const { return cellOf(screen_, row, column).attrs.blink != 0; }

int EmulatedScreen::textColourOf(const TerminalColour& colour, bool bold, int fallback) const {
  switch (colour.kind) {
    case TerminalColour::Kind::Default: return fallback;
    case TerminalColour::Kind::Indexed:
      // Bold brightens only the first eight: bold index 1 becomes 9, which swaps to text colour
      // 12, bright red.
      if (colour.index < 16) return swapRedAndBlue(colour.index < 8 && bold ? colour.index + 8 : colour.index);
      break;
    case TerminalColour::Kind::Rgb: break;
  }
  VTermColor c;
  if (colour.kind == TerminalColour::Kind::Indexed) {
    vterm_color_indexed(&c, static_cast<std::uint8_t>(colour.index));
    vterm_screen_convert_color_to_rgb(screen_, &c);
  } else {
    vterm_color_rgb(&c, colour.red, colour.green, colour.blue);
  }
  int best = 0;
  long bestDistance = -1;
  // The nearest by squared distance, the lower number winning a tie. Grey 128,128,128 is 5547 from
  // colour 8 and 5292 from colour 7, so it gives 7.
  for (int i = 0; i < 16; ++i) {
    const long dr = c.rgb.red - TEXT_COLOURS[i][0], dg = c.rgb.green - TEXT_COLOURS[i][1],
               db = c.rgb.blue - TEXT_COLOURS[i][2];
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

int EmulatedScreen::textColourAt(int row, int column) const {
  const VTermScreenCell cell = cellOf(screen_, row, column);
  // A default foreground counts as 7 even when bold, since the fallback is returned before bold is
  // looked at.
  return textColourOf(fromVterm(cell.fg, true), cell.attrs.bold != 0, 7);
}

int EmulatedScreen::backgroundColourAt(int row, int column) const {
  // Bold is passed as false because it brightens the text, not what lies behind it.
  return textColourOf(fromVterm(cellOf(screen_, row, column).bg, false), false, 0);
}

CursorState EmulatedScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return CursorState{pos.row + 1, pos.col + 1, cursorVisible_, cursorShape_};
}

std::string EmulatedScreen::dump() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", r);
    s += label + rowText(r) + "|\n";
  }
  const CursorState c = cursor();
  s += "cursor at " + std::to_string(c.row) + "," + std::to_string(c.column) + (c.visible ? " shown" : " hidden") +
       (alternateScreen_ ? ", alternate screen" : ", main screen") + "\n";
  return s;
}

}  // namespace support
