/*
 * Turns SDL's key events and typed text into the console's key presses. keyDown looks the scancode
 * up in two tables, packs what it finds with the modifiers into a kit::PlacedPress and hands that
 * to events_, which appends the keys and answers whether the press's text is to be dropped. SDL
 * sends the text after the press it belongs to, so keyDown leaves dropText_ and shift_ behind for
 * the call of text that follows. The calls must therefore come in the order of SDL's events.
 */
#include "window/window_keys.h"

#include "console/pc_keys.h"
#include "kit/utf8.h"

namespace window {

using kit::Utf8Decoded;
using kit::decodeUtf8;
namespace {

using console::KeyPress;
using console::PcKey;

// SDL's scancodes name a key by its place on the keyboard, as a PC's scan
// codes do: the place's key on a PC keyboard.
struct PlacedKey {
  SDL_Scancode place;
  PcKey key;
};

// The keypad's digits and its point are not here but in KEYPAD_PLACES, so a scancode is found in
// one table at most. The first match wins, so a place must not be entered twice.
constexpr PlacedKey PLACED_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::ESC},
    {SDL_SCANCODE_F1, PcKey::F1}, {SDL_SCANCODE_F2, PcKey::F2}, {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4}, {SDL_SCANCODE_F5, PcKey::F5}, {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7}, {SDL_SCANCODE_F8, PcKey::F8}, {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10}, {SDL_SCANCODE_F11, PcKey::F11}, {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_PRINTSCREEN, PcKey::PRINT_SCREEN}, {SDL_SCANCODE_SCROLLLOCK, PcKey::SCROLL_LOCK},
    {SDL_SCANCODE_PAUSE, PcKey::PAUSE},
    {SDL_SCANCODE_GRAVE, PcKey::GRAVE}, {SDL_SCANCODE_1, PcKey::DIGIT_1}, {SDL_SCANCODE_2, PcKey::DIGIT_2},
    {SDL_SCANCODE_3, PcKey::DIGIT_3}, {SDL_SCANCODE_4, PcKey::DIGIT_4}, {SDL_SCANCODE_5, PcKey::DIGIT_5},
    {SDL_SCANCODE_6, PcKey::DIGIT_6}, {SDL_SCANCODE_7, PcKey::DIGIT_7}, {SDL_SCANCODE_8, PcKey::DIGIT_8},
    {SDL_SCANCODE_9, PcKey::DIGIT_9}, {SDL_SCANCODE_0, PcKey::DIGIT_0}, {SDL_SCANCODE_MINUS, PcKey::MINUS},
    {SDL_SCANCODE_EQUALS, PcKey::EQUALS}, {SDL_SCANCODE_BACKSPACE, PcKey::BACKSPACE},
    {SDL_SCANCODE_TAB, PcKey::TAB}, {SDL_SCANCODE_Q, PcKey::Q}, {SDL_SCANCODE_W, PcKey::W}, {SDL_SCANCODE_E, PcKey::E},
    {SDL_SCANCODE_R, PcKey::R}, {SDL_SCANCODE_T, PcKey::T}, {SDL_SCANCODE_Y, PcKey::Y}, {SDL_SCANCODE_U, PcKey::U},
    {SDL_SCANCODE_I, PcKey::I}, {SDL_SCANCODE_O, PcKey::O}, {SDL_SCANCODE_P, PcKey::P},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::LEFT_BRACKET}, {SDL_SCANCODE_RIGHTBRACKET, PcKey::RIGHT_BRACKET},
    {SDL_SCANCODE_BACKSLASH, PcKey::BACKSLASH},
    {SDL_SCANCODE_A, PcKey::A}, {SDL_SCANCODE_S, PcKey::S}, {SDL_SCANCODE_D, PcKey::D}, {SDL_SCANCODE_F, PcKey::F},
    {SDL_SCANCODE_G, PcKey::G}, {SDL_SCANCODE_H, PcKey::H}, {SDL_SCANCODE_J, PcKey::J}, {SDL_SCANCODE_K, PcKey::K},
    {SDL_SCANCODE_L, PcKey::L}, {SDL_SCANCODE_SEMICOLON, PcKey::SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, PcKey::APOSTROPHE}, {SDL_SCANCODE_RETURN, PcKey::ENTER},
    {SDL_SCANCODE_Z, PcKey::Z}, {SDL_SCANCODE_X, PcKey::X}, {SDL_SCANCODE_C, PcKey::C}, {SDL_SCANCODE_V, PcKey::V},
    {SDL_SCANCODE_B, PcKey::B}, {SDL_SCANCODE_N, PcKey::N}, {SDL_SCANCODE_M, PcKey::M},
    {SDL_SCANCODE_COMMA, PcKey::COMMA}, {SDL_SCANCODE_PERIOD, PcKey::PERIOD}, {SDL_SCANCODE_SLASH, PcKey::SLASH},
    {SDL_SCANCODE_SPACE, PcKey::SPACE},
    {SDL_SCANCODE_INSERT, PcKey::INSERT}, {SDL_SCANCODE_HOME, PcKey::HOME}, {SDL_SCANCODE_PAGEUP, PcKey::PAGE_UP},
    {SDL_SCANCODE_DELETE, PcKey::DELETE}, {SDL_SCANCODE_END, PcKey::END}, {SDL_SCANCODE_PAGEDOWN, PcKey::PAGE_DOWN},
    {SDL_SCANCODE_UP, PcKey::UP}, {SDL_SCANCODE_LEFT, PcKey::LEFT}, {SDL_SCANCODE_DOWN, PcKey::DOWN},
    {SDL_SCANCODE_RIGHT, PcKey::RIGHT},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KEYPAD_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, PcKey::KEYPAD_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, PcKey::KEYPAD_MINUS}, {SDL_SCANCODE_KP_PLUS, PcKey::KEYPAD_PLUS},
    {SDL_SCANCODE_KP_ENTER, PcKey::KEYPAD_ENTER},
};

// Gives nothing for a place outside the table, such as Caps Lock or a Shift key; the press then
// goes to events_ without a key.
std::optional<PcKey> placedKey(SDL_Scancode place) {
  for (const auto& entry : PLACED_KEYS) {
    if (entry.place == place) return entry.key;
  }
  return std::nullopt;
}

// The keypad's keys with digits, by their positions.
struct KeypadPlace {
  SDL_Scancode place;
  // The digit itself for 0 to 9, or kit::KEYPAD_POINT for the point.
  int position;
};

constexpr KeypadPlace KEYPAD_PLACES[] = {
    {SDL_SCANCODE_KP_0, 0}, {SDL_SCANCODE_KP_1, 1}, {SDL_SCANCODE_KP_2, 2}, {SDL_SCANCODE_KP_3, 3},
    {SDL_SCANCODE_KP_4, 4}, {SDL_SCANCODE_KP_5, 5}, {SDL_SCANCODE_KP_6, 6}, {SDL_SCANCODE_KP_7, 7},
    {SDL_SCANCODE_KP_8, 8}, {SDL_SCANCODE_KP_9, 9}, {SDL_SCANCODE_KP_PERIOD, kit::KEYPAD_POINT},
};

// The result is optional because 0 is a real position, the keypad's 0 key, and so cannot stand for
// "not on the keypad".
std::optional<int> keypadPosition(SDL_Scancode place) {
  for (const auto& entry : KEYPAD_PLACES) {
    if (entry.place == place) return entry.position;
  }
  return std::nullopt;
}

}  // namespace

// Calling it again sets both locks back to this state, whatever the player has toggled since.
void WindowKeyboard::forceCapitals() {
  events_.forceCapitals();
  capsLock_ = true;
  numLock_ = false;
}

void WindowKeyboard::keyDown(const SDL_Keysym& keysym, bool repeat, std::vector<KeyPress>& keys) {
  const SDL_Scancode key = keysym.scancode;
  const std::uint16_t modifiers = keysym.mod;
  const bool forced = events_.capitalsForced();
  // Repeats are left out, or a lock key held down would flip its state again and again. The
  // toggles come before the press is filled in, so a press of Num Lock already carries the new
  // state.
  if (forced && !repeat && key == SDL_SCANCODE_CAPSLOCK) capsLock_ = !capsLock_;
  if (forced && !repeat && key == SDL_SCANCODE_NUMLOCKCLEAR) numLock_ = !numLock_;
  kit::PlacedPress press;
  press.key = placedKey(key);
  press.keypad = keypadPosition(key);
  // SDL's keycodes for a to z are the letters' ASCII codes and follow the layout, unlike the
  // scancode. On a French keyboard the key in the place of Q gives PcKey::Q above but the layout
  // letter 'a' here.
  if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) press.layoutLetter = static_cast<char32_t>(keysym.sym);
  press.shift = (modifiers & KMOD_SHIFT) != 0;
  press.ctrl = (modifiers & KMOD_CTRL) != 0;
  press.alt = (modifiers & KMOD_ALT) != 0;
  press.altGraph = (modifiers & KMOD_MODE) != 0;
  // Once capitals are forced the system's Num Lock no longer counts, only the state tracked here.
  press.numLock = forced ? numLock_ : (modifiers & KMOD_NUM) != 0;
  // Kept for text, since SDL's text events carry no modifiers.
  shift_ = press.shift;
  // The text SDL sends for a press that gave a key, or that was a Ctrl or
  // Alt combination, is no key of its own.
  dropText_ = events_.press(press, keys);
}

// Any release ends the dropping, so a press that brought no text cannot swallow the text of a
// later press.
void WindowKeyboard::keyUp(const SDL_Keysym& keysym, std::vector<KeyPress>& keys) {
  dropText_ = false;
  if (keysym.scancode == SDL_SCANCODE_LALT || keysym.scancode == SDL_SCANCODE_RALT) events_.altReleased(keys);
}

bool WindowKeyboard::text(std::string_view utf8, std::vector<KeyPress>& keys) {
  // Drops one text event whole and only once; the false result keeps the bell silent.
  if (dropText_) {
    dropText_ = false;
    return false;
  }
  bool refused = false;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const Utf8Decoded decoded = decodeUtf8(utf8, at);
    // The loop relies on a decoded length of at least 1, also where no character came out.
    at += decoded.length;
    // Caps Lock and Shift cancel each other: Caps Lock alone or Shift alone gives true, both or
    // neither false. Bytes that decode to no character are passed over without counting as
    // refused, and a refused character does not stop those after it.
    if (decoded.character && !events_.typed(*decoded.character, capsLock_ != shift_, keys)) refused = true;
  }
  return refused;
}

}  // namespace window
