// The framed title banner that opens a run.
#pragma once

#include <array>

#include "console/keyboard.h"
#include "console/text.h"
#include "console/text_screen.h"

namespace game {

inline constexpr int TITLE_ROWS = 20;

// The banner's rows, 39 codes each.
std::array<console::Text, TITLE_ROWS> titleBanner();
void showTitle(console::TextScreen& screen, console::Keyboard& keyboard);

}  // namespace game
