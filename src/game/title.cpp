/*
 * Builds the title banner as rows of code page 437 characters and shows it until a key is pressed.
 * Each row of text or logo is centred to 35 characters, then closed with a frame line and a shade
 * on both sides, which makes 39; the edge and shade rows are built to the same width.
 */
#include "game/title.h"

#include <string_view>

namespace game {

namespace {

constexpr int CONTENT_WIDTH = 35;
constexpr char LIGHT_SHADE = static_cast<char>(176);
constexpr char VERTICAL = static_cast<char>(179);
constexpr char HORIZONTAL = static_cast<char>(196);
constexpr char FULL_BLOCK = static_cast<char>(219);
constexpr char LOWER_HALF = static_cast<char>(220);

// The distributor's logo: '#' a full block, '_' a lower half block.
constexpr std::string_view LOGO[] = {
    "_####  _####  _   _",
    "#      #      #   #",
    "#      #####  # _ #",
    "#          #  # # #",
    "#####  #####  ## ##",
};

console::Text centred(std::string_view content) {
  // The content may have at most 35 characters: the subtraction is unsigned and would wrap round
  // for a longer one. KRAWLS gets (35 - 6) / 2 = 14 spaces before it and 15 after, while the
  // address line fills the row exactly.
  const std::size_t left = (CONTENT_WIDTH - content.size()) / 2;
  console::Text text(left, ' ');
  text += content;
  text.resize(CONTENT_WIDTH, ' ');
  return text;
}

console::Text framed(std::string_view content) {
  console::Text row{LIGHT_SHADE, VERTICAL};
  row += centred(content);
  row += VERTICAL;
  row += LIGHT_SHADE;
  return row;
}

console::Text edge(char left, char right) {
  console::Text row{LIGHT_SHADE, left};
  row.append(CONTENT_WIDTH, HORIZONTAL);
  row += right;
  row += LIGHT_SHADE;
  return row;
}

console::Text logoRow(std::string_view picture) {
  console::Text row(picture);
  for (char& c : row) {
    // Each mark is replaced by one character, so the picture's rows keep their common width of 19
    // and centring gives them the same 8 spaces on the left.
    if (c == '#') c = FULL_BLOCK;
    if (c == '_') c = LOWER_HALF;
  }
  return framed(row);
}

}  // namespace

std::array<console::Text, TITLE_ROWS> titleBanner() {
  const console::Text shade(CONTENT_WIDTH + 4, LIGHT_SHADE);
  return {
      shade,
      edge(static_cast<char>(218), static_cast<char>(191)),
      framed(""),
      framed("CAT. KR-01"),
      framed("KRAWLS"),
      framed(""),
      framed(""),
      framed("DISTRIBUTED ON MERCURY BY"),
      logoRow(LOGO[0]),
      logoRow(LOGO[1]),
      logoRow(LOGO[2]),
      logoRow(LOGO[3]),
      logoRow(LOGO[4]),
      framed(""),
      framed("CALORIS SOFTWORKS"),
      framed(""),
      framed("12 RIM ROAD, CALORIS BASIN, MERCURY"),
      framed(""),
      edge(static_cast<char>(192), static_cast<char>(217)),
      shade,
  };
}

void showTitle(console::TextScreen& screen, console::Keyboard& keyboard) {
  screen.clearScreen();
  for (const console::Text& row : titleBanner()) screen.printLine(row);
  screen.printLine();
  screen.printLine("       PRESS ANY KEY TO CONTINUE");
  // Which key was pressed does not matter, so the result is dropped.
  keyboard.waitKey();
  screen.clearScreen();
}

}  // namespace game
