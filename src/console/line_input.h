// The line editor behind every typed answer.
#pragma once

#include <optional>

#include "console/host.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "console/text_screen.h"

namespace console {

inline constexpr int MAX_INPUT_LENGTH = 255;

class LineInput {
 public:
  LineInput(TextScreen& screen, Keyboard& keyboard, Waiter& waiter);

  // Prompt, edit until Enter, take the answer; a refused text gets
  // "Redo from start" and a fresh line below. `maxLength` (1..255) caps
  // what can be typed, as MAX_INPUT_LENGTH does.
  Text inputLine(const Text& prompt, int maxLength = MAX_INPUT_LENGTH);

  // One round of inputLine: prompt, edit until Enter, line end. Returns the
  // answer, or nothing when the typed text is refused; prints no message,
  // so a caller that must not scroll can show the refusal itself.
  std::optional<Text> editLine(const Text& prompt, int maxLength = MAX_INPUT_LENGTH);

 private:
  TextScreen& screen_;
  Keyboard& keyboard_;
  Waiter& waiter_;
};

// The answer taken from a typed line, or nothing when it is refused.
std::optional<Text> takeAnswer(const Text& typed);

}  // namespace console
