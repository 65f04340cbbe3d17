// The keys of a window: SDL key presses and typed text turned into the
// keys the console knows, extended keys carrying PC scan codes.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace platform {

// The key that a key press gives by itself: Enter, Backspace, Tab, Esc,
// Ctrl and Alt combinations, the break key and the extended keys. Nothing
// for a modifier alone and for keys whose character arrives as typed text
// instead (letters, digits, punctuation, the keypad with Num Lock on).
// `modifiers` is SDL_Keymod bits.
std::optional<console::KeyPress> keyFromKeyDown(SDL_Keycode key, std::uint16_t modifiers);

// Typed text (UTF-8) as ordinary keys, one per character; characters that
// code page 437 lacks, control characters and broken sequences give none.
std::vector<console::KeyPress> keysFromText(std::string_view utf8);

}  // namespace platform
