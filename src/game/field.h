// The ore field and the compass rose beside it.
#pragma once

#include "console/text_screen.h"

namespace game {

inline constexpr int FIELD_FIRST_ROW = 3;
inline constexpr int FIELD_LAST_ROW = 12;
inline constexpr int FIELD_FIRST_COLUMN = 5;
inline constexpr int FIELD_LAST_COLUMN = 19;
inline constexpr int FIELD_ROWS = FIELD_LAST_ROW - FIELD_FIRST_ROW + 1;
inline constexpr int FIELD_COLUMNS = FIELD_LAST_COLUMN - FIELD_FIRST_COLUMN + 1;
inline constexpr int COMPASS_ROW = 8;
inline constexpr int COMPASS_COLUMN = 30;

// Clears the screen and fills rows 3-12, columns 5-19 with ore in yellow;
// the colours stay yellow on black.
void drawField(console::TextScreen& screen);
// The eight direction words around a cross of line characters, in the
// colours in force.
void drawCompass(console::TextScreen& screen);

}  // namespace game
