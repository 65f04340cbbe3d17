// The game's questions as a player recognises them on the screen, for every
// scripted player of the tests and benchmarks: in process on the fake host,
// or the real binary read through a terminal emulator. Only the screen's
// text is read (rows of the 40-column screen, 1..25) and the row the cursor
// stands on, where the answer goes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace support {

enum class Question {
  NONE,           // nothing a player knows
  TITLE,          // any key after the title
  INSTRUCTIONS,   // whether to show the instructions (a new game)
  SEE_BOARD,      // whether to see the board on the instructions' page
  PAGE,           // any key after an instructions page
  PLAYER_COUNT,   // a digit 1 to 4, asked again after a wrong key
  PLAYERS_RIGHT,  // the count confirmed unless N
  NAME,           // a player's name and Enter, asked again after a refused one
  SYMBOL,         // a move: the krawl's letter and Enter, then the direction
  PLAY_AGAIN,     // another game on Y, after the end's scroll
};

inline constexpr std::string_view TITLE_KEY_PROMPT = "       PRESS ANY KEY TO CONTINUE";
inline constexpr std::string_view PAGE_KEY_PROMPT = "PRESS ANY KEY TO CONTINUE.";
inline constexpr std::string_view INSTRUCTIONS_QUESTION = "   DO YOU WANT INSTRUCTIONS? (Y OR N)";
inline constexpr std::string_view SEE_BOARD_QUESTION = "DO YOU WANT TO SEE THE GAME BOARD";
inline constexpr std::string_view PLAYER_COUNT_QUESTION = "HOW MANY PLAYERS? (1 TO 4)";
inline constexpr std::string_view PLAYER_COUNT_AGAIN = "PLEASE TYPE 1,2,3, OR 4";
inline constexpr std::string_view PLAYERS_RIGHT_QUESTION = "PLAYERS, RIGHT? (Y OR N)";
inline constexpr std::string_view NAME_PROMPT = " AND PRESS ENTER KEY.";
inline constexpr std::string_view REDO_FROM_START = "Redo from start";
inline constexpr std::string_view SYMBOL_PROMPT = "AND PRESS ENTER";
inline constexpr std::string_view SYMBOL_ASKED = ", TYPE A KRAWL'S SYMBOL";
inline constexpr std::string_view PLAY_AGAIN_QUESTION = "PLAY AGAIN? (Y OR N)";
inline constexpr std::string_view GAME_OVER = "    GAME IS OVER";
// The symbol's prompt stands on this row; the name line above it.
inline constexpr int SYMBOL_PROMPT_ROW = 21;

using RowText = std::function<std::string(int row)>;

inline Question questionOn(const RowText& row, int cursorRow) {
  const auto startsWith = [&](int r, std::string_view text) { return r >= 1 && row(r).starts_with(text); };
  const auto holds = [&](int r, std::string_view text) { return r >= 1 && row(r).find(text) != std::string::npos; };
  const int above = cursorRow - 1;
  if (startsWith(above, TITLE_KEY_PROMPT)) return Question::TITLE;
  if (startsWith(above, PAGE_KEY_PROMPT)) return Question::PAGE;
  if (startsWith(above, INSTRUCTIONS_QUESTION)) return Question::INSTRUCTIONS;
  if (holds(cursorRow, SEE_BOARD_QUESTION)) return Question::SEE_BOARD;
  if (startsWith(above, PLAYER_COUNT_QUESTION) || startsWith(above, PLAYER_COUNT_AGAIN)) return Question::PLAYER_COUNT;
  if (holds(above, PLAYERS_RIGHT_QUESTION)) return Question::PLAYERS_RIGHT;
  if (startsWith(above, NAME_PROMPT) || startsWith(above, REDO_FROM_START)) return Question::NAME;
  if (cursorRow == SYMBOL_PROMPT_ROW && startsWith(cursorRow, SYMBOL_PROMPT)) return Question::SYMBOL;
  if (startsWith(above, PLAY_AGAIN_QUESTION)) return Question::PLAY_AGAIN;
  return Question::NONE;
}

}  // namespace support
