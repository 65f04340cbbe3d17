// The keyboard: a queue of keys in the order pressed, polled without waiting.
#pragma once

#include <deque>
#include <optional>

#include "console/host.h"
#include "console/text.h"

namespace console {

enum class Order { Less, Equal, Greater };

// Code by code as unsigned numbers, then by length.
Order compareText(const Text& a, const Text& b);

class Keyboard {
 public:
  Keyboard(KeySource& keys, Waiter& waiter);

  // The next key as a text: one code for an ordinary key, code 0 and the
  // scan code for an extended key, two zeros for the break key; the empty
  // text when none is waiting. Never blocks.
  Text pollKey();
  // The game's "poll until a key is there", without spinning: between polls
  // it sleeps in the platform's one wait.
  Text waitKey();
  // Letters arrive as capitals without Shift from now on (and small
  // letters with Shift; the reverse while Caps Lock is on).
  void forceCapitals();

  // For the line input: the next key with its kind, or nothing.
  std::optional<KeyPress> takeKeyPress();
  // The next key with its kind, sleeping in the platform's one wait until
  // one is there.
  KeyPress waitKeyPress();
  bool keyWaiting();
  void discardKeys();

 private:
  // Moves one key from the source into the queue; false when none waits.
  bool fetch();

  // Keys typed before forceCapitals keep their case, as many as a full
  // host's buffer holds.
  static constexpr std::size_t MAX_KEYS_BEFORE_CAPITALS = 8192;

  KeySource& keys_;
  Waiter& waiter_;
  std::deque<KeyPress> queue_;
  bool capitals_ = false;
};

}  // namespace console
